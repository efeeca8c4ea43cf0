#include "open_mutex.h"

#include <windows.h>

namespace acqlink::open_mutex {
namespace {
HANDLE gMutex = nullptr;
}

bool Create() {
  gMutex = CreateMutexA(nullptr, FALSE, kName);
  return gMutex != nullptr;
}

void Destroy() {
  if (gMutex != nullptr) CloseHandle(gMutex);
  gMutex = nullptr;
}

bool Acquire() {
  if (gMutex == nullptr) return false;
  const DWORD result = WaitForSingleObject(gMutex, kWaitMs);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void Release() { ReleaseMutex(gMutex); }

}  // namespace acqlink::open_mutex
