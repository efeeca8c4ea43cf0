#pragma once
// The measurement library's binding of the driver library acqlink.dll: loaded from the folder of
// the library's own module file (never from the search path) and bound by name to the five entry
// points it uses.
#include <windows.h>

#include <string>

#include "acqlink/acqlink.h"

namespace cardilo::usb {

class DriverBinding {
 public:
  static constexpr const char* kFileName = "acqlink.dll";

  // Loads `folder` + acqlink.dll and looks up Open, Close, Start, Stop, Read in that order,
  // stopping at the first that is missing; that one is reported with the text
  // "Error Load Proc -<name>; <last error>" (a message box with the caption "Error", or the event
  // log in a process nobody sees). A library file that does not load, or an empty `folder` (our
  // own folder unknown: nothing is loaded), is reported nowhere. Either way the driver is then
  // not usable.
  void Load(const std::string& folder);
  void Unload();

  bool usable() const { return usable_; }

  void* Open() const { return open_(nullptr); }
  bool Start(void* device, unsigned mask) const { return start_(device, mask) != 0; }
  void Stop(void* device) const { stop_(device); }
  void Close(void* device) const { close_(device); }
  const acqlink::DATAFRAME* Read(void* device) const { return read_(device); }

 private:
  HMODULE module_ = nullptr;
  bool usable_ = false;
  acqlink::OpenFn open_ = nullptr;
  acqlink::CloseFn close_ = nullptr;
  acqlink::StartFn start_ = nullptr;
  acqlink::StopFn stop_ = nullptr;
  acqlink::ReadFn read_ = nullptr;
};

// The folder of the module that contains `address`, with a trailing backslash ("" if unknown).
std::string ModuleFolder(const void* address);

}  // namespace cardilo::usb
