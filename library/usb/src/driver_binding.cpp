#include "cardilo/usb/driver_binding.h"

#include <string>

#include "load_error_report.h"

namespace cardilo::usb {
namespace {

template <class Fn>
bool Bind(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  if (fn != nullptr) return true;
  const DWORD error = GetLastError();  // before anything that may set it again
  ReportLoadError(std::string("Error Load Proc -") + name + "; " + std::to_string(error));
  return false;
}

}  // namespace

void DriverBinding::Load(const std::string& folder) {
  Unload();
  // Without our own folder the name alone would go through the process's search path and could
  // load any acqlink.dll found there: the driver stays unusable instead.
  if (folder.empty()) return;
  const std::string path = folder + kFileName;
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) return;
  usable_ = Bind(module_, "Open", open_) && Bind(module_, "Close", close_) && Bind(module_, "Start", start_) &&
            Bind(module_, "Stop", stop_) && Bind(module_, "Read", read_);
}

void DriverBinding::Unload() {
  usable_ = false;
  open_ = nullptr;
  close_ = nullptr;
  start_ = nullptr;
  stop_ = nullptr;
  read_ = nullptr;
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
}

std::string ModuleFolder(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<const char*>(address), &module))
    return {};
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

}  // namespace cardilo::usb
