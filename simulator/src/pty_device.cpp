#include "cardilo/simulator/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <system_error>

#include "cardilo/simulator/frame_pacer.h"

namespace cardilo::simulator {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Bytes the device holds back when the host does not read; beyond it new frames are lost, as
// they would be on a real line whose adapter buffer overflows.
constexpr std::size_t kMaxBacklog = 64 * 1024;
// How long the thread waits for host bytes before it looks at the frame clock again: about a
// frame while streaming, longer while idle (host bytes wake it at once either way).
constexpr int kStreamingPollMs = 1;
constexpr int kIdlePollMs = 10;

void MakeLink(const fs::path& link, const std::string& target) {
  if (link.has_parent_path()) fs::create_directories(link.parent_path());
  std::error_code ec;
  const auto status = fs::symlink_status(link, ec);
  if (fs::exists(status) || fs::is_symlink(status)) {
    if (!fs::is_symlink(status))
      throw std::runtime_error("not replacing " + link.string() + ": it is not a symlink");
    fs::remove(link);  // stale link of an earlier run
  }
  fs::create_symlink(target, link);
}

}  // namespace

PtyDevice::PtyDevice(const PtyDeviceOptions& options)
    : PtyDevice(options, MakeSource(options.source)) {}

PtyDevice::PtyDevice(const PtyDeviceOptions& options, std::unique_ptr<SignalSource> source)
    : options_(options) {
  FramePacer check(options.speed);  // rejects a bad speed before anything is opened
  (void)check;
  model_ = std::make_unique<DeviceModel>(options.device, std::move(source), options.faults,
                                         options.seed);
  if (options.streaming) model_->StartStreaming();

  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) ThrowErrno("posix_openpt");
  try {
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) ThrowErrno("unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) ThrowErrno("ptsname_r");
    path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) ThrowErrno("open " + path_);
    // Binary-clean line from the start: no echo, no line editing, whatever the host does.
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) ThrowErrno("tcgetattr");
    cfmakeraw(&tio);
    cfsetispeed(&tio, B230400);
    cfsetospeed(&tio, B230400);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) ThrowErrno("tcsetattr");
    // Packet mode: the master also learns when the host flushes the line.
    int one = 1;
    if (ioctl(master_, TIOCPKT, &one) != 0) ThrowErrno("TIOCPKT");
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) ThrowErrno("fcntl");
    if (!options.link.empty()) {
      link_ = options.link;
      MakeLink(link_, path_);
      linkPlaced_ = true;
    }
  } catch (...) {
    CloseLine();
    throw;
  }
  thread_ = std::thread([this] { Run(); });
}

PtyDevice::~PtyDevice() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  CloseLine();
}

void PtyDevice::CloseLine() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
  if (linkPlaced_) {
    // Only our own link, and only once: after an unplug another device may have taken the name,
    // even on a terminal of the same number.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link_, ec)) && fs::read_symlink(link_, ec) == path_)
      fs::remove(link_, ec);
    linkPlaced_ = false;
  }
}

void PtyDevice::SetFaults(const FaultConfig& faults) {
  std::lock_guard lock(mutex_);
  model_->SetFaults(faults);
}

void PtyDevice::Unplug() {
  std::lock_guard lock(mutex_);
  CloseLine();
  unplugged_ = true;  // only now: whoever sees it may rely on the line and the link being gone
}

bool PtyDevice::streaming() const {
  std::lock_guard lock(mutex_);
  return model_->streaming();
}

DeviceCounters PtyDevice::counters() const {
  std::lock_guard lock(mutex_);
  return model_->counters();
}

void PtyDevice::Run() {
  using Clock = FramePacer::Clock;
  FramePacer pacer(options_.speed);
  const auto begin = Clock::now();
  pacer.Restart(begin);
  std::vector<std::uint8_t> backlog;  // bytes for the host not yet taken by the terminal
  std::vector<std::uint8_t> produced;
  std::uint8_t in[257];  // packet mode: a status byte, then the data
  // For onFramesWritten: bytes ever put into the backlog and ever taken by the terminal, and
  // for each production of frames the queued count at its end with the stream's frames by then.
  std::uint64_t queued = 0, written = 0, streamStart = 0;
  std::deque<std::pair<std::uint64_t, std::uint64_t>> frameEnds;
  auto dropBacklog = [&] {
    backlog.clear();
    written = queued;
    frameEnds.clear();
  };

  while (!stop_ && !unplugged_) {
    int master;
    bool busy;
    {
      std::lock_guard lock(mutex_);
      master = master_;
      busy = model_->streaming() || !backlog.empty();
    }
    pollfd pfd{master, POLLIN, 0};
    const int ready = poll(&pfd, 1, busy ? kStreamingPollMs : kIdlePollMs);
    if (stop_ || unplugged_) break;

    std::lock_guard lock(mutex_);
    if (master_ < 0) break;
    const auto now = Clock::now();
    const double unplugAfter = model_->faults().unplugAfterSeconds;
    if (unplugAfter > 0 && std::chrono::duration<double>(now - begin).count() >= unplugAfter) {
      CloseLine();
      unplugged_ = true;
      break;
    }

    produced.clear();
    if (ready > 0 && (pfd.revents & POLLIN)) {
      const ssize_t n = read(master_, in, sizeof in);
      if (n > 0) {
        const bool wasStreaming = model_->streaming();
        if (in[0] == TIOCPKT_DATA) {
          model_->OnHostBytes({in + 1, std::size_t(n - 1)}, produced);
        } else {
          // The host discarded its input: what we still hold back for it goes too, as the
          // buffer of a real adapter would.
          if (in[0] & TIOCPKT_FLUSHREAD) dropBacklog();
          if ((in[0] & TIOCPKT_FLUSHWRITE) && options_.flushStops) model_->StopByFlush();
        }
        if (wasStreaming && !model_->streaming()) dropBacklog();  // stopped: unsent frames are gone
        if (!wasStreaming && model_->streaming()) {
          pacer.Restart(now);
          streamStart = model_->counters().framesSent;
        }
      }
    }
    if (model_->streaming()) {
      const std::size_t due = pacer.Due(now);
      const std::uint64_t before = model_->counters().framesSent;
      if (backlog.size() + produced.size() < kMaxBacklog) model_->ProduceFrames(due, produced);
      const std::uint64_t after = model_->counters().framesSent;
      if (after != before) frameEnds.emplace_back(queued + produced.size(), after - streamStart);
    }
    backlog.insert(backlog.end(), produced.begin(), produced.end());
    queued += produced.size();
    if (!backlog.empty()) {
      const auto writing = Clock::now();  // no byte can reach the host before this
      const ssize_t n = write(master_, backlog.data(), backlog.size());
      if (n > 0) {
        backlog.erase(backlog.begin(), backlog.begin() + n);
        written += std::uint64_t(n);
        std::uint64_t frames = 0;
        while (!frameEnds.empty() && frameEnds.front().first <= written) {
          frames = frameEnds.front().second;
          frameEnds.pop_front();
        }
        if (frames != 0 && options_.onFramesWritten) options_.onFramesWritten(frames, writing);
      }
    }
  }
}

}  // namespace cardilo::simulator
