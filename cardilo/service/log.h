#pragma once
// Where the service control code writes its log lines: the program's process-wide default
// logger when the program is built with it, else standard error stamped with the local date
// and time. Tests replace the writer to capture lines.
#include <functional>
#include <string_view>

namespace cardilo::service {

// Receives one log text without the time stamp and without a line feed.
using LogWriter = std::function<void(std::string_view text)>;

// Replaces the writer; an empty writer restores the standard-error default.
void SetLogWriter(LogWriter writer);

void Log(std::string_view text);

}  // namespace cardilo::service
