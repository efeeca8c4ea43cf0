#include "cardilo/usb/event_log.h"

#include <windows.h>

namespace cardilo::usb {
namespace {

// The event source the service registers at install (its message file prints the text as is).
constexpr const char* kEventSource = "cardilo";
constexpr DWORD kEventId = 1;

}  // namespace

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

}  // namespace cardilo::usb
