#pragma once
// Where the service control code writes its log lines. Until the program points it at its
// process-wide logger, lines go to standard error stamped with the local date and time.
#include <functional>
#include <string_view>

namespace cardilo::service {

// Receives one log text without the time stamp and without a line feed.
using LogWriter = std::function<void(std::string_view text)>;

// Replaces the writer; an empty writer restores the standard-error default.
void SetLogWriter(LogWriter writer);

void Log(std::string_view text);

}  // namespace cardilo::service
