#include "cardilo/log/rotating_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "cardilo/log/calendar.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#endif

namespace cardilo::log {
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

constexpr char kBackupTimeFormat[] = "%Y-%m-%dT%H-%M-%S";  // then ".mmm"

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Parses the time between "<base>-" and "<ext>" of a rotated file's name.
std::optional<system_clock::time_point> BackupTime(std::string_view name, std::string_view prefix,
                                                   std::string_view ext) {
  if (name.size() <= prefix.size() + ext.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - ext.size()) != ext)
    return std::nullopt;
  std::string stamp(name.substr(prefix.size(), name.size() - prefix.size() - ext.size()));
  // 2021-09-14T11-13-04.000
  if (stamp.size() != 23 || stamp[19] != '.') return std::nullopt;
  std::tm tm{};
  int year, month, day, hour, minute, second, millis;
  char tail;
  if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d-%2d-%2d.%3d%c", &year, &month, &day, &hour, &minute, &second,
                  &millis, &tail) != 7)
    return std::nullopt;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
#ifdef _WIN32
  std::time_t t = _mkgmtime(&tm);
#else
  std::time_t t = timegm(&tm);
#endif
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return system_clock::from_time_t(t) + std::chrono::milliseconds(millis);
}

// Creates the directory and its missing parents with permission bits 0744 (less the umask).
std::optional<std::string> MakeDirectories(const fs::path& dir) {
#ifndef _WIN32
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0744) != 0 && errno != EEXIST) return ErrnoText("mkdir " + partial.string());
  }
  return std::nullopt;
#else
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  return std::nullopt;
#endif
}

#ifdef _WIN32
// Every write goes to the end of the file, also when another process (a `serve` beside the
// service) writes the same log: the handle may only append. Others may read, write, rename and
// delete it meanwhile, so that either process can rotate the file.
std::FILE* OpenForAppend(const fs::path& file) {
  HANDLE handle = ::CreateFileW(file.wstring().c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return nullptr;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* out = ::_fdopen(fd, "ab");
  if (!out) ::_close(fd);
  return out;
}
#endif

}  // namespace

RotatingFile::RotatingFile(fs::path file, RotationSettings settings, Clock clock)
    : file_(std::move(file)), settings_(settings), clock_(clock ? std::move(clock) : Clock(&system_clock::now)) {}

RotatingFile::~RotatingFile() {
  if (out_) std::fclose(out_);
}

std::string RotatingFile::BackupName(const fs::path& file, system_clock::time_point when) {
  auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(when);
  if (seconds > when) seconds -= std::chrono::seconds(1);  // floor for times before 1970
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - seconds).count();
  const std::tm tm = UtcCalendar(system_clock::to_time_t(seconds));
  char stamp[64];
  std::size_t n = std::strftime(stamp, sizeof stamp, kBackupTimeFormat, &tm);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(millis));
  std::string name = file.stem().string() + "-" + stamp + file.extension().string();
  return (file.parent_path() / name).string();
}

std::optional<std::string> RotatingFile::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  auto length = static_cast<std::int64_t>(bytes.size());
  if (length > settings_.maxBytes)
    return "write length " + std::to_string(length) + " exceeds maximum file size " +
           std::to_string(settings_.maxBytes);
  if (!out_) {
    // A log that cannot be opened is tried again at most once a second: each try costs a
    // directory scan, a directory creation and an open, and would otherwise be paid by every
    // line while the caller holds the output lock.
    auto now = clock_();
    if (openFailure_ && now >= lastOpenTry_ && now - lastOpenTry_ < kOpenRetryPause) return openFailure_;
    lastOpenTry_ = now;
    openFailure_ = OpenExistingOrNew(bytes.size());
    if (openFailure_) return openFailure_;
  } else if (size_ + length > settings_.maxBytes) {
    if (auto error = Rotate()) return error;
  }
  std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out_);
  std::fflush(out_);
  size_ += static_cast<std::int64_t>(written);
  if (written != bytes.size()) return ErrnoText("write " + file_.string());
  return std::nullopt;
}

std::optional<std::string> RotatingFile::OpenExistingOrNew(std::size_t writeLength) {
  PruneBackups();
  std::error_code ec;
  auto status = fs::status(file_, ec);
  if (!fs::exists(status)) return OpenNew();
  auto size = static_cast<std::int64_t>(fs::file_size(file_, ec));
  if (ec) return "can't get log file info: " + ec.message();
  if (size + static_cast<std::int64_t>(writeLength) > settings_.maxBytes) return Rotate();
#ifndef _WIN32
  out_ = std::fopen(file_.string().c_str(), "ab");
#else
  out_ = OpenForAppend(file_);
#endif
  if (!out_) return OpenNew();  // an unreadable old file is set aside, not fatal
  size_ = size;
  return std::nullopt;
}

std::optional<std::string> RotatingFile::OpenNew() {
  std::error_code ec;
  auto dir = file_.parent_path();
  if (!dir.empty() && !fs::exists(dir, ec)) {
    if (auto error = MakeDirectories(dir)) return "can't make directories for new logfile: " + *error;
  }
  auto mode = fs::perms::owner_read | fs::perms::owner_write;
  if (fs::exists(file_, ec)) {
    mode = fs::status(file_, ec).permissions();
    auto backup = BackupName(file_, clock_());
    fs::rename(file_, backup, ec);
    if (ec) return "can't rename log file: " + ec.message();
  }
#ifndef _WIN32
  // The log holds measurement data: new files are readable by their owner only. Never
  // truncated: another process may have started the new file between the rename and this open.
  int fd = ::open(file_.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode) & 0777);
  if (fd < 0) return ErrnoText("can't open new logfile");
  out_ = ::fdopen(fd, "ab");
  if (!out_) {
    ::close(fd);
    return ErrnoText("can't open new logfile");
  }
#else
  (void)mode;
  out_ = OpenForAppend(file_);
  if (!out_) return ErrnoText("can't open new logfile");
#endif
  size_ = 0;
  std::error_code sizeError;
  if (auto size = fs::file_size(file_, sizeError); !sizeError) size_ = static_cast<std::int64_t>(size);
  return std::nullopt;
}

std::optional<std::string> RotatingFile::Rotate() {
  if (out_) {
    std::fclose(out_);
    out_ = nullptr;
  }
  auto error = OpenNew();
  PruneBackups();
  return error;
}

void RotatingFile::PruneBackups() {
  std::error_code ec;
  auto dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
  std::string prefix = file_.stem().string() + "-";
  std::string ext = file_.extension().string();
  std::vector<std::pair<system_clock::time_point, fs::path>> backups;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (auto when = BackupTime(it->path().filename().string(), prefix, ext))
      backups.emplace_back(*when, it->path());
  }
  std::sort(backups.begin(), backups.end(), [](auto& a, auto& b) { return a.first > b.first; });
  auto cutoff = clock_() - settings_.maxAge;
  for (std::size_t i = 0; i < backups.size(); ++i) {
    bool tooMany = settings_.maxBackups > 0 && i >= static_cast<std::size_t>(settings_.maxBackups);
    bool tooOld = settings_.maxAge.count() > 0 && backups[i].first < cutoff;
    if (tooMany || tooOld) fs::remove(backups[i].second, ec);
  }
}

}  // namespace cardilo::log
