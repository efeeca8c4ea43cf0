#pragma once
// Recordings of event streams for support: when a folder is set, every stream writes the
// messages it delivers to a new file there, one message per line, so that the file replays the
// session with `cardilo -i FILE serve`. The files hold health data: they are readable by their
// owner only, and the folder's total size of recordings is capped (oldest removed first; a
// recording still being written is never removed). A line reaches the file within a second
// even when the stream then falls silent. A failure while recording ends the recording with one
// log line and never the stream.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

struct Writer;  // a recording's file and the lines not yet in it

// One stream's recording. Its calls come from one thread at a time; a process-wide flusher
// writes what waits at least twice a second.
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
  bool stopped() const;

 private:
  StreamRecording(std::filesystem::path path, std::shared_ptr<Writer> writer);

  std::filesystem::path path_;
  std::shared_ptr<Writer> writer_;
};

}  // namespace cardilo::recording
