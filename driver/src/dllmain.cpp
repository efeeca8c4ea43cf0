// Loading and unloading of acqlink.dll.
#include <windows.h>

#include "device_lifecycle.h"
#include "log.h"
#include "open_mutex.h"

namespace {

using namespace acqlink;

BOOL AttachProcess(HINSTANCE module) {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  if (log::AttachProcess(path) != log::AttachResult::Added) return FALSE;
  log::StampedLine("DLL_PROCESS_ATTACH");
  if (!open_mutex::Create()) {
    log::Line("Driver loading: CreateMutex failed\n");
    log::DetachProcess();
    return FALSE;
  }
  return TRUE;
}

void DetachProcess(bool processEnding) {
  log::StampedLine("DLL_PROCESS_DETACH");
  open_mutex::Destroy();
  const bool lastTarget = log::DetachProcess() == 0;
  // When the whole process ends, the bridge library may already be gone and its threads killed:
  // the system reclaims the handles. Only an explicit unload closes the devices.
  if (lastTarget && !processEnding) CloseAllAtUnload();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return AttachProcess(module);
    case DLL_PROCESS_DETACH:
      DetachProcess(reserved != nullptr);
      break;
    case DLL_THREAD_ATTACH:
      log::Line("Driver entry: DLL_THREAD_ATTACH, thread %lXh\n", GetCurrentThreadId());
      break;
    case DLL_THREAD_DETACH:
      log::Line("Driver entry: DLL_THREAD_DETACH, thread %lXh\n", GetCurrentThreadId());
      break;
    default:
      break;
  }
  return TRUE;
}
