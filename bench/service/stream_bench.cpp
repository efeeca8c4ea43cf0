// The road of one ECG sample through the whole system: the simulated device writes frame n to its
// pseudo-terminal, libcardilo.so inside `cardilo serve` reads it, a pipeline batch turns it into an
// ECG value, and the value reaches an HTTP client of GET /api/v1/cardilo in an "ecg" event. Also
// the service's CPU time while idle and while it streams at 960 frames per second, and its
// resident memory while streaming. Targets: p99 delay <= 60 ms; CPU < 1 % of a core; RSS <= 10 MB.
//
// Matching a value to its sample: the device reports when the terminal took each frame of the
// stream, and frame n after the start command is the library's sample n after open. An "ecg"
// event with ecgpos P holds the values of samples c1, c1 + 4, ... where c0 = P * 960 / 1000 and c1
// is the first multiple of 4 from c0. A value's delay is the arrival of its event (the read that
// completed it) minus the time its frame was written. The values must run on without a gap, or a
// frame was lost and the matching would be off; the bench then fails. The first second of the
// stream (open, first batches) is left out.
//
// CARDILO_BENCH_SECONDS: streaming time (default 30); CARDILO_BENCH_IDLE_SECONDS: idle time
// (default 10). The service listens on 127.0.0.1:18891.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cardilo/simulator/pty_device.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 18891;
constexpr std::int64_t kWarmUpSamples = 960;  // the first second of the stream

int SecondsFrom(const char* variable, int fallback) {
  const char* text = std::getenv(variable);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// When each frame of the current stream left the device.
class SendLog {
 public:
  void Written(std::uint64_t frames, Clock::time_point when) {
    std::lock_guard lock(mutex_);
    if (frames < times_.size()) times_.clear();  // counted from a new start
    while (times_.size() < frames) times_.push_back(when);
  }
  std::optional<Clock::time_point> At(std::int64_t frame) const {
    std::lock_guard lock(mutex_);
    if (frame < 0 || std::size_t(frame) >= times_.size()) return std::nullopt;
    return times_[std::size_t(frame)];
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> times_;
};

// `cardilo serve` with the real library, pointed at the simulated device; ended on destruction.
class ServiceProcess {
 public:
  explicit ServiceProcess(const fs::path& dir) {
    ::setenv("CARDILO_SERIAL_GLOB", (dir / "ttyUSB*").c_str(), 1);
    ::setenv("CARDILO_LIBRARY", CARDILO_LIBRARY_PATH, 1);
    ::setenv("CARDILO_LISTEN", ("127.0.0.1:" + std::to_string(kPort)).c_str(), 1);
    ::setenv("CARDILO_LOG_DIR", (dir / "log").c_str(), 1);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, (dir / "serve.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(CARDILO_PROGRAM_PATH), const_cast<char*>("serve"), nullptr};
    const int error = ::posix_spawn(&pid_, CARDILO_PROGRAM_PATH, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " CARDILO_PROGRAM_PATH);
  }
  ~ServiceProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// CPU seconds of a process so far. The scheduler's run time of each thread is exact; the
// user and system times are counted in whole clock ticks (10 ms), too coarse for a process that
// runs a few hundred microseconds at a time. Threads that ended are missing from the sum: the
// figures are differences over spans in which the service starts and ends no thread.
double CpuSeconds(pid_t pid) {
  std::uint64_t nanoseconds = 0;
  bool exact = false;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream in(it->path() / "schedstat");
    std::uint64_t runNs = 0;
    if (in >> runNs) {
      nanoseconds += runNs;
      exact = true;
    }
  }
  if (exact) return double(nanoseconds) / 1e9;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // the name may hold blanks
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)  // fields 14 and 15: utime, stime
    if (i >= 14) ticks += std::stod(field);
  return ticks / double(::sysconf(_SC_CLK_TCK));
}

// A "Vm..." line of /proc/PID/status, in kB.
long StatusKb(pid_t pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
  return -1;
}

int Connect() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

bool StatusAnswers() {
  const int fd = Connect();
  if (fd < 0) return false;
  char reply[64] = {};
  const bool ok = SendAll(fd, "GET /api/v1/cardilo/status HTTP/1.0\r\n\r\n") && ::recv(fd, reply, sizeof reply - 1, 0) > 12;
  ::close(fd);
  return ok && std::string_view(reply).substr(9, 3) == "200";
}

// The events of the stream as they arrive: the sample number and arrival of every ECG value.
class EventReader {
 public:
  struct Arrival {
    std::int64_t sample;
    Clock::time_point at;
  };

  void Feed(std::string_view bytes, Clock::time_point now) {
    pending_.append(bytes);
    std::size_t done = 0;
    for (;;) {
      const std::size_t data = pending_.find("data: ", done);
      if (data == std::string::npos) break;
      const std::size_t end = pending_.find('\n', data);
      if (end == std::string::npos) break;
      Event(std::string_view(pending_).substr(data + 6, end - data - 6), now);
      done = end + 1;
    }
    pending_.erase(0, done);
  }

  const std::vector<Arrival>& arrivals() const { return arrivals_; }
  int gaps() const { return gaps_; }
  int errors() const { return errors_; }

 private:
  void Event(std::string_view text, Clock::time_point now) {
    constexpr std::string_view kEcg = R"({"what":"ecg","ecgpos":)";
    if (text.starts_with(R"({"error")") || text.find(R"("status":"error")") != std::string_view::npos) ++errors_;
    if (!text.starts_with(kEcg)) return;
    text.remove_prefix(kEcg.size());
    double position = 0;
    std::from_chars(text.data(), text.data() + text.size(), position);
    const std::int64_t c0 = std::llround(position * 960.0 / 1000.0);
    const std::int64_t c1 = (c0 + 3) / 4 * 4;
    const std::size_t open = text.find('['), close = text.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos) return ++errors_, void();
    const auto values = std::count(text.begin() + open, text.begin() + close, ',') + 1;
    if (next_ >= 0 && c1 != next_) ++gaps_;
    for (std::int64_t k = 0; k < values; ++k) arrivals_.push_back({c1 + 4 * k, now});
    next_ = c1 + 4 * values;
  }

  std::string pending_;
  std::vector<Arrival> arrivals_;
  std::int64_t next_ = -1;
  int gaps_ = 0;
  int errors_ = 0;
};

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return NAN;
  const std::size_t at = std::min(sorted.size() - 1, std::size_t(std::ceil(p * double(sorted.size()))) - 1);
  return sorted[at];
}

void BM_SampleToClient(benchmark::State& state) {
  using cardilo::simulator::PtyDevice;
  const int streamSeconds = SecondsFrom("CARDILO_BENCH_SECONDS", 30);
  const int idleSeconds = SecondsFrom("CARDILO_BENCH_IDLE_SECONDS", 10);
  const fs::path dir = fs::temp_directory_path() / ("cardilo-stream-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  SendLog sendLog;
  cardilo::simulator::PtyDeviceOptions options;  // type 8, synthetic ECG at 70 beats/min
  options.link = dir / "ttyUSB0";
  options.onFramesWritten = [&](std::uint64_t frames, Clock::time_point when) { sendLog.Written(frames, when); };

  EventReader reader;
  double idleCpu = 0, idleWall = 0, streamCpu = 0, streamWall = 0;
  long rssKb = 0, peakKb = 0;
  std::uint64_t starts = 0;
  std::string failure;
  for (auto _ : state) {
    PtyDevice device(options);
    ServiceProcess service(dir);
    for (int i = 0; i < 200 && !StatusAnswers(); ++i) std::this_thread::sleep_for(50ms);
    if (!StatusAnswers()) {
      failure = "the service did not answer; see " + (dir / "serve.out").string();
      break;
    }
    std::this_thread::sleep_for(1s);
    double cpu = CpuSeconds(service.pid());
    auto wall = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    idleCpu = CpuSeconds(service.pid()) - cpu;
    idleWall = std::chrono::duration<double>(Clock::now() - wall).count();

    const int fd = Connect();
    if (fd < 0 || !SendAll(fd, "GET /api/v1/cardilo HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n")) {
      failure = "cannot open the stream";
      if (fd >= 0) ::close(fd);
      break;
    }
    const auto opened = Clock::now();
    const auto measureFrom = opened + 2s;
    const auto until = measureFrom + std::chrono::seconds(streamSeconds);
    bool measuring = false;
    char buffer[16384];
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
      if (!measuring && now >= measureFrom) {
        measuring = true;
        cpu = CpuSeconds(service.pid());
        wall = now;
      }
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      const auto arrived = Clock::now();
      if (n <= 0) {
        failure = "the stream ended early";
        break;
      }
      reader.Feed(std::string_view(buffer, std::size_t(n)), arrived);
    }
    streamCpu = CpuSeconds(service.pid()) - cpu;
    streamWall = std::chrono::duration<double>(Clock::now() - wall).count();
    rssKb = StatusKb(service.pid(), "VmRSS:");
    peakKb = StatusKb(service.pid(), "VmHWM:");
    ::close(fd);
    starts = device.counters().starts;
    state.SetIterationTime(idleWall + streamWall);
  }
  fs::remove_all(dir);
  if (!failure.empty()) return state.SkipWithError(failure.c_str());

  std::vector<double> delays;
  int early = 0, unmatched = 0;
  for (const auto& arrival : reader.arrivals()) {
    if (arrival.sample < kWarmUpSamples) continue;
    const auto sent = sendLog.At(arrival.sample);
    if (!sent) {
      ++unmatched;
      continue;
    }
    const double ms = std::chrono::duration<double, std::milli>(arrival.at - *sent).count();
    if (ms < 0) ++early;
    delays.push_back(ms);
  }
  if (reader.errors() != 0) return state.SkipWithError("the stream reported an error");
  if (reader.gaps() != 0 || early != 0 || unmatched != 0 || starts != 1)
    return state.SkipWithError(("values do not match samples: " + std::to_string(reader.gaps()) + " gaps, " +
                                std::to_string(early) + " before their frame, " + std::to_string(unmatched) +
                                " unmatched, " + std::to_string(starts) + " device starts")
                                   .c_str());
  if (delays.size() < 240) return state.SkipWithError("too few ECG values arrived");
  std::sort(delays.begin(), delays.end());
  state.counters["delay_median_ms"] = Percentile(delays, 0.5);
  state.counters["delay_p99_ms"] = Percentile(delays, 0.99);
  state.counters["delay_max_ms"] = delays.back();
  state.counters["ecg_values"] = double(delays.size());
  state.counters["cpu_idle_percent"] = 100.0 * idleCpu / idleWall;
  state.counters["cpu_streaming_percent"] = 100.0 * streamCpu / streamWall;
  state.counters["rss_streaming_kb"] = double(rssKb);
  state.counters["rss_peak_kb"] = double(peakKb);
}
BENCHMARK(BM_SampleToClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
