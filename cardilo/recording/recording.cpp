#include "cardilo/recording/recording.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "cardilo/log/calendar.h"
#include "cardilo/log/logger.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cardilo::recording {
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Buffered lines go to the file once a second (or sooner when this much is waiting): a crash
// loses at most a second, and a stream costs one write a second instead of one per message.
constexpr std::size_t kFlushBytes = 16 * 1024;
constexpr std::chrono::seconds kFlushInterval{1};
// A larger cap would overflow the byte count.
constexpr std::uint64_t kMaxCapMiB = std::uint64_t{1} << 40;

constexpr std::string_view kTimeLayout = "2006-01-02T15-04-05.000Z";  // only its length is used
constexpr std::string_view kExtension = ".txt";

std::string ErrnoText() { return std::strerror(errno); }

// Platform file calls: create exclusively with owner-only access, write all, close.
int CreateExclusive(const fs::path& path) {
#ifdef _WIN32
  int fd = -1;
  if (::_wsopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                  _S_IREAD | _S_IWRITE) != 0)
    return -1;
  return fd;
#else
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  // The umask may take bits away, never add them; fchmod makes it exactly owner read and write.
  if (fd >= 0) ::fchmod(fd, 0600);
  return fd;
#endif
}

std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    int n = ::_write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30)));
#else
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? std::string("nothing written") : ErrnoText();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

void CloseFile(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

// Creates the folder and its missing parents, readable by their owner only.
std::optional<std::string> MakeFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return std::nullopt;
#ifndef _WIN32
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      std::string why = ErrnoText();
      return "mkdir " + partial.string() + ": " + why;
    }
  }
#else
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
#endif
  return std::nullopt;
}

bool Digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a file name is one of ours: the time, an optional "-N" against a clash, ".txt".
// Only such files count towards the cap and are ever removed.
bool IsRecordingName(std::string_view name) {
  if (name.size() < kTimeLayout.size() + kExtension.size() || !name.ends_with(kExtension)) return false;
  std::string_view time = name.substr(0, kTimeLayout.size());
  for (std::size_t i = 0; i < time.size(); ++i) {
    char layout = kTimeLayout[i];
    bool digit = time[i] >= '0' && time[i] <= '9';
    if ((layout >= '0' && layout <= '9') ? !digit : time[i] != layout) return false;
  }
  std::string_view rest = name.substr(kTimeLayout.size(), name.size() - kTimeLayout.size() - kExtension.size());
  return rest.empty() || (rest[0] == '-' && Digits(rest.substr(1)));
}

struct Global {
  std::mutex mutex;
  Settings settings;
};

Global& Shared() {
  static Global* global = new Global;  // streams may end during static destruction
  return *global;
}

}  // namespace

std::optional<std::string> ReadOptions(const std::string& folderFlag, const std::string& capFlag, Options& options) {
  auto fromEnv = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  options.folder = folderFlag.empty() ? fromEnv("CARDILO_RECORD_DIR") : folderFlag;
  std::string cap = capFlag.empty() ? fromEnv("CARDILO_RECORD_MAX_MB") : capFlag;
  options.capBytes = kDefaultCapMiB * kMiB;
  if (cap.empty()) return std::nullopt;
  std::uint64_t mib = 0;
  auto [end, error] = std::from_chars(cap.data(), cap.data() + cap.size(), mib);
  if (error != std::errc() || end != cap.data() + cap.size() || mib == 0 || mib > kMaxCapMiB)
    return "invalid cap for recordings \"" + cap + "\": a whole number of MiB from 1 is needed";
  options.capBytes = mib * kMiB;
  return std::nullopt;
}

void Configure(Settings settings) {
  Global& g = Shared();
  std::lock_guard lock(g.mutex);
  g.settings = std::move(settings);
}

std::string FileName(system_clock::time_point start) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(start);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(start - seconds).count();
  const std::tm tm = log::UtcCalendar(system_clock::to_time_t(seconds));
  char name[64];
  std::size_t n = std::strftime(name, sizeof name, "%Y-%m-%dT%H-%M-%S", &tm);
  std::snprintf(name + n, sizeof name - n, ".%03dZ", static_cast<int>(millis));
  return std::string(name) + std::string(kExtension);
}

std::unique_ptr<StreamRecording> StreamRecording::Start() {
  Settings settings;
  {
    Global& g = Shared();
    std::lock_guard lock(g.mutex);
    if (g.settings.folder.empty()) return nullptr;
    settings = g.settings;
  }
  return Start(settings);
}

std::unique_ptr<StreamRecording> StreamRecording::Start(const Settings& given) {
  if (given.folder.empty()) return nullptr;
  Settings settings = given;
  if (!settings.log) settings.log = [](std::string_view text) { log::Default().Print(text); };
  if (!settings.now) settings.now = &system_clock::now;
  try {
    if (auto error = MakeFolder(settings.folder)) {
      settings.log("recording: can't make folder " + settings.folder.string() + ": " + *error +
                   "; the stream is not recorded");
      return nullptr;
    }
    Others others;
    std::error_code ec;
    for (fs::directory_iterator it(settings.folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fileEc;
      if (!it->is_regular_file(fileEc) || !IsRecordingName(it->path().filename().string())) continue;
      auto size = it->file_size(fileEc);
      if (!fileEc) others.emplace_back(it->path(), size);
    }
    std::sort(others.begin(), others.end());  // the names sort by start time

    std::string name = FileName(settings.now());
    fs::path path = settings.folder / name;
    int fd = CreateExclusive(path);
    for (int clash = 2; fd < 0 && errno == EEXIST && clash < 10; ++clash) {
      path = settings.folder / (name.substr(0, name.size() - kExtension.size()) + "-" + std::to_string(clash) +
                                std::string(kExtension));
      fd = CreateExclusive(path);
    }
    if (fd < 0) {
      std::string why = ErrnoText();
      settings.log("recording: can't create " + path.string() + ": " + why + "; the stream is not recorded");
      return nullptr;
    }
    settings.log("recording: stream recorded to " + path.string());
    std::unique_ptr<StreamRecording> recording(
        new StreamRecording(std::move(settings), std::move(path), fd, std::move(others)));
    recording->MakeRoom(0);  // the cap may have been lowered since the last run
    return recording;
  } catch (const std::exception& e) {
    // Out of memory or a file system surprise: the measurement goes on unrecorded.
    if (settings.log) settings.log(std::string("recording: ") + e.what() + "; the stream is not recorded");
    return nullptr;
  }
}

StreamRecording::StreamRecording(Settings settings, fs::path path, int fd, Others others)
    : settings_(std::move(settings)),
      path_(std::move(path)),
      fd_(fd),
      others_(std::move(others)),
      lastFlush_(std::chrono::steady_clock::now()) {
  for (const auto& [file, size] : others_) othersBytes_ += size;
}

StreamRecording::~StreamRecording() {
  Flush();
  if (fd_ >= 0) CloseFile(fd_);
}

void StreamRecording::Add(std::string_view message) {
  if (fd_ < 0) return;
  try {
    buffer_.append(message);
    if (message.empty() || message.back() != '\n') buffer_.push_back('\n');
  } catch (const std::exception&) {
    return Stop("recording: stopped: out of memory");
  }
  auto now = std::chrono::steady_clock::now();
  if (buffer_.size() >= kFlushBytes || now - lastFlush_ >= kFlushInterval) Flush();
}

void StreamRecording::Flush() {
  lastFlush_ = std::chrono::steady_clock::now();
  if (fd_ < 0 || buffer_.empty()) return;
  if (!MakeRoom(buffer_.size()))
    return Stop("recording: stopped: " + path_.string() + " reached the cap of " +
                std::to_string(settings_.capBytes / kMiB) + " MiB for recordings");
  // A short write leaves a partial last line, which a replay never sends.
  if (auto error = WriteAll(fd_, buffer_)) return Stop("recording: stopped: write " + path_.string() + ": " + *error);
  written_ += buffer_.size();
  buffer_.clear();
}

bool StreamRecording::MakeRoom(std::uint64_t bytes) {
  while (othersBytes_ + written_ + bytes > settings_.capBytes && !others_.empty()) {
    std::error_code ec;
    fs::remove(others_.front().first, ec);  // one that cannot be removed is left and no longer counted
    othersBytes_ -= others_.front().second;
    others_.erase(others_.begin());
  }
  return othersBytes_ + written_ + bytes <= settings_.capBytes;
}

void StreamRecording::Stop(const std::string& why) {
  settings_.log(why);
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  std::string().swap(buffer_);
}

}  // namespace cardilo::recording
