#include "load_error_report.h"

#include <windows.h>

#include "cardilo/usb/event_log.h"

namespace cardilo::usb {
namespace {

// A service runs in a window station of its own that is never shown; a person's desktop is in
// the visible one.
bool VisibleWindowStation() {
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (station == nullptr || !GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

void ReportLoadError(const std::string& text) {
  if (VisibleWindowStation())
    MessageBoxA(nullptr, text.c_str(), "Error", MB_OK);
  else
    WriteEventLog(text);
}

}  // namespace cardilo::usb
