#pragma once
// Recordings of event streams for support: when a folder is set, every stream writes the
// messages it delivers to a new file there, one message per line, so that the file replays the
// session with `cardilo -i FILE serve`. The files hold health data: they are readable by their
// owner only, and the folder's total size of recordings is capped (oldest removed first).
// Recording never stops a measurement: any failure ends the recording with one log line.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cardilo::recording {

inline constexpr std::uint64_t kMiB = 1024 * 1024;
// A stream carries about 25 messages a second (some 9 MiB an hour): 500 MiB keep days of
// measurements without letting a page that holds its stream open fill the disk.
inline constexpr std::uint64_t kDefaultCapMiB = 500;

struct Settings {
  std::filesystem::path folder;             // empty: streams are not recorded
  std::uint64_t capBytes = kDefaultCapMiB * kMiB;
  // Where the recording's own lines go (the default logger unless a test says otherwise).
  std::function<void(std::string_view)> log;
  // The wall clock that names the files.
  std::function<std::chrono::system_clock::time_point()> now;
};

// Reads the options: the folder from `folderFlag`, else CARDILO_RECORD_DIR; the cap in MiB from
// `capFlag`, else CARDILO_RECORD_MAX_MB, else the default. An error text when a cap is not a
// positive whole number.
struct Options {
  std::filesystem::path folder;
  std::uint64_t capBytes = kDefaultCapMiB * kMiB;
};
std::optional<std::string> ReadOptions(const std::string& folderFlag, const std::string& capFlag, Options& options);

// Sets the process-wide settings that every later stream uses; called at start-up.
void Configure(Settings settings);

// The name of a recording started at `start`: its UTC time, "2006-01-02T15-04-05.000Z.txt".
std::string FileName(std::chrono::system_clock::time_point start);

// One stream's recording. Calls come from one thread at a time.
class StreamRecording {
 public:
  // Starts a recording with the process-wide settings: none when recording is off or the file
  // cannot be made (one log line then says why).
  static std::unique_ptr<StreamRecording> Start();
  static std::unique_ptr<StreamRecording> Start(const Settings& settings);

  ~StreamRecording();  // writes what is buffered and closes the file
  StreamRecording(const StreamRecording&) = delete;
  StreamRecording& operator=(const StreamRecording&) = delete;

  // One delivered message, as the stream wrote it; a line feed is added unless it ends with one.
  void Add(std::string_view message);

  const std::filesystem::path& path() const { return path_; }
  bool stopped() const { return fd_ < 0; }

 private:
  using Others = std::vector<std::pair<std::filesystem::path, std::uint64_t>>;  // oldest first
  StreamRecording(Settings settings, std::filesystem::path path, int fd, Others others);
  void Flush();
  bool MakeRoom(std::uint64_t bytes);
  void Stop(const std::string& why);

  Settings settings_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t written_ = 0;      // bytes in this file
  Others others_;                  // the folder's other recordings
  std::uint64_t othersBytes_ = 0;  // and their bytes
  std::chrono::steady_clock::time_point lastFlush_;
};

}  // namespace cardilo::recording
