#pragma once
// The program's loggers. Every line carries the local date and time ("2006/01/02 15:04:05 ")
// and ends with a line feed. Lines go to standard error until SetupLogger points them at the
// rotating log file.
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace cardilo::log {

class Logger {
 public:
  // Writes one line; a line feed is added unless the text already ends with one.
  void Print(std::string_view text);
  // Ends the process with status 1 after writing the line.
  [[noreturn]] void Fatal(std::string_view text);
};

// The program logger: start-up lines, fatal start-up errors and the restart warning.
Logger& Program();
// The process-wide default logger that every other area writes to.
Logger& Default();

// Writes one stamped line to standard error, also after SetupLogger: for the few failures that
// a person at the console must see although the log file has them too.
void Console(std::string_view text);

// Points both loggers at "<dir>/cardilo.log" with size rotation. Called at most once per run.
void SetupLogger(const std::filesystem::path& dir);

// The default log directory, or CARDILO_LOG_DIR when it is set.
std::filesystem::path LogDirectory();

// Date-time prefix of a line for the given local time, "2006/01/02 15:04:05 ".
std::string Stamp(std::time_t when);

}  // namespace cardilo::log
