#pragma once
// The application event log under the service's event source: where the measurement library
// reports what a host without a log of the library's own would otherwise never see.
#include <string>

namespace cardilo::usb {

// One error event with `text` (the source's message file prints it as is); the debugger's output
// when the event source cannot be reached.
void WriteEventLog(const std::string& text);

}  // namespace cardilo::usb
