#include "cardilo/recording/recording.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cardilo/log/calendar.h"
#include "cardilo/log/logger.h"
#include "cardilo/recording/owner_only_files.h"

namespace cardilo::recording {
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Buffered lines go to the file twice a second (or at once when this much is waiting): a crash
// or a stream that falls silent loses at most a second, and a stream costs a couple of writes a
// second instead of one per message.
constexpr std::size_t kFlushBytes = 16 * 1024;
constexpr std::chrono::milliseconds kFlushPeriod{500};
// A larger cap would overflow the byte count.
constexpr std::uint64_t kMaxCapMiB = std::uint64_t{1} << 40;

constexpr std::string_view kTimeLayout = "2006-01-02T15-04-05.000Z";  // only its length is used
constexpr std::string_view kExtension = ".txt";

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

// The one account of a folder's recordings, shared by every recording made in it.
struct Account {
  std::map<fs::path, std::uint64_t> finished;  // may be removed, oldest first (the names sort by time)
  std::map<fs::path, std::uint64_t> open;      // still being written: never removed
};

// Process-wide state; its mutex is taken after a writer's own mutex, never before.
struct Global {
  std::mutex mutex;
  Settings settings;
  std::map<fs::path, Account> accounts;          // by folder
  std::vector<std::weak_ptr<Writer>> writers;    // open recordings, for the flusher
  bool flusherRunning = false;
  std::condition_variable flusherWake;
};

Global& Shared() {
  static Global* global = new Global;  // streams may end during static destruction
  return *global;
}

std::uint64_t Sum(const std::map<fs::path, std::uint64_t>& files) {
  std::uint64_t total = 0;
  for (const auto& [path, size] : files) total += size;
  return total;
}

// Removes finished recordings, oldest first, until `self` may hold `bytes` within the cap. Open
// recordings count but stay. Whether it fits. Called with the global mutex held.
bool MakeRoom(Account& account, std::uint64_t cap, const fs::path& self, std::uint64_t bytes) {
  std::uint64_t total = Sum(account.finished) + bytes;
  for (const auto& [path, size] : account.open)
    if (path != self) total += size;
  while (total > cap && !account.finished.empty()) {
    auto oldest = account.finished.begin();
    std::error_code ec;
    fs::remove(oldest->first, ec);  // one that cannot be removed is left and no longer counted
    total -= oldest->second;
    account.finished.erase(oldest);
  }
  return total <= cap;
}

void FlushLoop();

}  // namespace

// A recording's file and what waits to be written; shared by its stream and the flusher.
struct Writer {
  std::mutex mutex;
  Settings settings;
  fs::path path;
  int fd = -1;
  std::string buffer;
  std::uint64_t written = 0;  // bytes in the file

  // The calls below are made with `mutex` held.
  void Flush() {
    if (fd < 0 || buffer.empty()) return;
    bool fits;
    {
      Global& g = Shared();
      std::lock_guard lock(g.mutex);
      Account& account = g.accounts[settings.folder];
      fits = MakeRoom(account, settings.capBytes, path, written + buffer.size());
      if (fits) account.open[path] = written + buffer.size();
    }
    if (!fits)
      return Stop("recording: stopped: " + path.string() + " reached the cap of " +
                  std::to_string(settings.capBytes / kMiB) + " MiB for recordings");
    // A short write leaves a partial last line, which a replay never sends.
    if (auto error = WriteAll(fd, buffer)) return Stop("recording: stopped: write " + path.string() + ": " + *error);
    written += buffer.size();
    buffer.clear();
  }

  // Closes the file; from now on it is a finished recording that the cap may remove.
  void Close() {
    if (fd < 0) return;
    CloseFile(fd);
    fd = -1;
    std::string().swap(buffer);
    Global& g = Shared();
    std::lock_guard lock(g.mutex);
    Account& account = g.accounts[settings.folder];
    account.open.erase(path);
    std::error_code ec;
    auto size = fs::file_size(path, ec);  // after a failed write the file holds less than counted
    account.finished[path] = ec ? written : size;
  }

  void Stop(const std::string& why) {
    settings.log(why);
    Close();
  }
};

namespace {

// Writes every open recording's waiting lines twice a second; ends when none is open.
void FlushLoop() {
  Global& g = Shared();
  std::unique_lock lock(g.mutex);
  for (;;) {
    std::vector<std::shared_ptr<Writer>> open;
    std::erase_if(g.writers, [&](const std::weak_ptr<Writer>& weak) {
      auto writer = weak.lock();
      if (!writer) return true;
      open.push_back(std::move(writer));
      return false;
    });
    if (open.empty()) {
      g.flusherRunning = false;
      return;
    }
    lock.unlock();
    for (const auto& writer : open) {
      std::lock_guard writing(writer->mutex);
      writer->Flush();
    }
    open.clear();
    lock.lock();
    g.flusherWake.wait_for(lock, kFlushPeriod);
  }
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
    return std::string("invalid cap for recordings in ") + (capFlag.empty() ? "CARDILO_RECORD_MAX_MB" : "-record-max-mb") +
           ": \"" + cap + "\" (a whole number of MiB from 1 is needed)";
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
  auto writer = std::make_shared<Writer>();
  Settings& settings = writer->settings;
  settings = given;
  settings.folder = settings.folder.lexically_normal();  // one account per folder, however it is spelt
  if (!settings.log) settings.log = [](std::string_view text) { log::Default().Print(text); };
  if (!settings.now) settings.now = &system_clock::now;
  try {
    if (auto error = MakeOwnerOnlyFolder(settings.folder)) {
      settings.log("recording: can't make folder " + settings.folder.string() + ": " + *error +
                   "; the stream is not recorded");
      return nullptr;
    }
    Global& g = Shared();
    std::unique_lock lock(g.mutex);
    // The folder as it is now (files may have been added or deleted by hand since the last
    // stream); recordings still being written keep their own count.
    Account& account = g.accounts[settings.folder];
    account.finished.clear();
    std::error_code ec;
    for (fs::directory_iterator it(settings.folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fileEc;
      if (!it->is_regular_file(fileEc) || !IsRecordingName(it->path().filename().string()) ||
          account.open.contains(it->path()))
        continue;
      auto size = it->file_size(fileEc);
      if (!fileEc) account.finished.emplace(it->path(), size);
    }

    std::string name = FileName(settings.now());
    fs::path path = settings.folder / name;
    CreatedFile file = CreateOwnerOnlyFile(path);
    for (int clash = 2; file.fd < 0 && file.exists && clash < 10; ++clash) {
      path = settings.folder / (name.substr(0, name.size() - kExtension.size()) + "-" + std::to_string(clash) +
                                std::string(kExtension));
      file = CreateOwnerOnlyFile(path);
    }
    if (file.fd < 0) {
      lock.unlock();
      settings.log("recording: can't create " + path.string() + ": " + file.error + "; the stream is not recorded");
      return nullptr;
    }
    writer->path = path;
    writer->fd = file.fd;
    account.open[path] = 0;
    MakeRoom(account, settings.capBytes, path, 0);  // the cap may have been lowered since the last run
    g.writers.push_back(writer);
    if (!g.flusherRunning) {
      std::thread(FlushLoop).detach();  // it starts once this lock is given up
      g.flusherRunning = true;
    }
    lock.unlock();
    settings.log("recording: stream recorded to " + path.string());
    return std::unique_ptr<StreamRecording>(new StreamRecording(std::move(path), std::move(writer)));
  } catch (const std::exception& e) {
    // Out of memory, no thread or a file system surprise: the measurement goes on unrecorded.
    if (writer->fd >= 0) {
      std::lock_guard writing(writer->mutex);
      writer->Close();
    }
    settings.log(std::string("recording: ") + e.what() + "; the stream is not recorded");
    return nullptr;
  }
}

StreamRecording::StreamRecording(fs::path path, std::shared_ptr<Writer> writer)
    : path_(std::move(path)), writer_(std::move(writer)) {}

StreamRecording::~StreamRecording() {
  std::lock_guard lock(writer_->mutex);
  writer_->Flush();
  writer_->Close();
}

bool StreamRecording::stopped() const {
  std::lock_guard lock(writer_->mutex);
  return writer_->fd < 0;
}

void StreamRecording::Add(std::string_view message) {
  std::lock_guard lock(writer_->mutex);
  if (writer_->fd < 0) return;
  try {
    writer_->buffer.append(message);
    if (message.empty() || message.back() != '\n') writer_->buffer.push_back('\n');
  } catch (const std::exception&) {
    return writer_->Stop("recording: stopped: out of memory");
  }
  if (writer_->buffer.size() >= kFlushBytes) writer_->Flush();
}

}  // namespace cardilo::recording
