#include "cardilo/log/logger.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "cardilo/log/calendar.h"
#include "cardilo/log/rotating_file.h"

namespace cardilo::log {
namespace {

// Both loggers share one output; the mutex keeps lines whole when threads log at once.
struct Output {
  std::mutex mutex;
  std::unique_ptr<RotatingFile> file;  // null: standard error
  bool reportedFailure = false;
};

Output& SharedOutput() {
  static Output* output = new Output;  // lives past static destruction: threads may log at exit
  return *output;
}

void WriteLine(std::string_view text) {
  std::string line = Stamp(std::time(nullptr));
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');

  Output& out = SharedOutput();
  std::lock_guard lock(out.mutex);
  if (!out.file) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  // A line longer than the whole file is refused by the writer; the logger drops it.
  if (static_cast<std::int64_t>(line.size()) > RotationSettings{}.maxBytes) return;
  if (auto error = out.file->Write(line)) {
    // A log file that cannot be written must not swallow the service's lines unseen.
    if (!out.reportedFailure) {
      std::fprintf(stderr, "%slog: %s\n", Stamp(std::time(nullptr)).c_str(), error->c_str());
      out.reportedFailure = true;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace

std::string Stamp(std::time_t when) {
  // A stream logs dozens of lines a second: the calendar and its text only change once a second.
  thread_local std::time_t cachedWhen = -1;
  thread_local char buffer[32];
  thread_local std::size_t length = 0;
  if (when != cachedWhen) {
    const std::tm tm = LocalCalendar(when);
    length = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &tm);
    cachedWhen = when;
  }
  return std::string(buffer, length);
}

void Logger::Print(std::string_view text) { WriteLine(text); }

void Console(std::string_view text) {
  std::string line = Stamp(std::time(nullptr));
  line.append(text);
  if (line.back() != '\n') line.push_back('\n');
  std::lock_guard lock(SharedOutput().mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Logger::Fatal(std::string_view text) {
  WriteLine(text);
  std::exit(1);
}

Logger& Program() {
  static Logger logger;
  return logger;
}

Logger& Default() {
  static Logger logger;
  return logger;
}

void SetupLogger(const std::filesystem::path& dir) {
  auto file = std::make_unique<RotatingFile>(dir / "cardilo.log");
  Output& out = SharedOutput();
  std::lock_guard lock(out.mutex);
  out.file = std::move(file);
}

std::filesystem::path LogDirectory() {
  if (const char* dir = std::getenv("CARDILO_LOG_DIR"); dir && *dir) return dir;
  return "/var/log/ostrel/";
}

}  // namespace cardilo::log
