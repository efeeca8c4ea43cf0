#pragma once
// A log file that rotates by size: the current file keeps its name, full files move aside
// under a name that carries their rotation time, and old ones are pruned.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace cardilo::log {

struct RotationSettings {
  std::int64_t maxBytes = 10LL * 1024 * 1024;    // rotate before a write would pass this size
  // Rotated files kept: with the current file at most 100 MiB, which holds more than a week of a
  // kiosk that streams around the clock (ECG blocks are not logged).
  int maxBackups = 9;
  std::chrono::hours maxAge{28 * 24};              // rotated files older than this are deleted
};

class RotatingFile {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit RotatingFile(std::filesystem::path file, RotationSettings settings = {}, Clock clock = {});
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Appends the bytes as one piece; returns the error text when nothing was written. After a
  // failed open the file is not tried again for a second; the same error is returned meanwhile.
  std::optional<std::string> Write(std::string_view bytes);

  // Name of a rotated file: base name, "-", UTC time as 2006-01-02T15-04-05.000, extension.
  static std::string BackupName(const std::filesystem::path& file, std::chrono::system_clock::time_point when);

 private:
  std::optional<std::string> OpenExistingOrNew(std::size_t writeLength);
  std::optional<std::string> OpenNew();
  std::optional<std::string> Rotate();
  void PruneBackups();

  std::filesystem::path file_;
  RotationSettings settings_;
  Clock clock_;
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
  std::int64_t size_ = 0;
  // The last failed open and when it was tried (by `clock_`).
  static constexpr std::chrono::seconds kOpenRetryPause{1};
  std::optional<std::string> openFailure_;
  std::chrono::system_clock::time_point lastOpenTry_;
};

}  // namespace cardilo::log
