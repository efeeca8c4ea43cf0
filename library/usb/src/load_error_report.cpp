#include "load_error_report.h"

#include <windows.h>

namespace cardilo::usb {
namespace {

// The event source the service registers at install (its message file prints the text as is).
constexpr const char* kEventSource = "cardilo";
constexpr DWORD kEventId = 1;

// A service runs in a window station of its own that is never shown; a person's desktop is in
// the visible one.
bool VisibleWindowStation() {
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (station == nullptr || !GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void WriteEventLog(const std::string& text) {
  HANDLE source = RegisterEventSourceA(nullptr, kEventSource);
  if (source == nullptr) {
    OutputDebugStringA(text.c_str());
    return;
  }
  const char* strings[] = {text.c_str()};
  ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, kEventId, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

}  // namespace

void ReportLoadError(const std::string& text) {
  if (VisibleWindowStation())
    MessageBoxA(nullptr, text.c_str(), "Error", MB_OK);
  else
    WriteEventLog(text);
}

}  // namespace cardilo::usb
