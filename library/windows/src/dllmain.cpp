// Loading and unloading of cardilo.dll.
#include <windows.h>

#include "windows_library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) return cardilo::windowslib::Attach() ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) cardilo::windowslib::Detach(reserved != nullptr);
  return TRUE;
}
