#include "cardilo/simulator/pty_device.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "cardilo/protocol/protocol.h"

namespace cardilo::simulator {
namespace {

namespace proto = cardilo::protocol;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Opens the line as the serial host does: raw, 230400 baud, reads return after 0.1 s at most.
class HostPort {
 public:
  explicit HostPort(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    fcntl(fd_, F_SETFL, 0);
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 1;
    cfsetispeed(&tio, B230400);
    cfsetospeed(&tio, B230400);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~HostPort() { if (fd_ >= 0) close(fd_); }

  void Send(Bytes bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void Flush() { tcflush(fd_, TCIOFLUSH); }
  // Reads for `duration`, or until `enough` bytes arrived.
  Bytes Read(std::chrono::milliseconds duration, std::size_t enough = SIZE_MAX) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + duration;
    std::uint8_t buf[4000];
    while (got.size() < enough && std::chrono::steady_clock::now() < end) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) got.insert(got.end(), buf, buf + n);
      if (n <= 0 && lastError(n)) break;
    }
    return got;
  }
  // Result of one read: >0 bytes, 0 end of file, -1 error (errno kept in error()).
  ssize_t ReadOnce() {
    std::uint8_t buf[256];
    const ssize_t n = read(fd_, buf, sizeof buf);
    error_ = n < 0 ? errno : 0;
    return n;
  }
  int error() const { return error_; }

 private:
  bool lastError(ssize_t n) { return n < 0 && errno != EAGAIN && errno != EINTR; }
  int fd_ = -1;
  int error_ = 0;
};

class PtyDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/cardilo-pty-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }
  PtyDeviceOptions Options() {
    PtyDeviceOptions options;
    options.link = dir_ / "sub" / "ttyUSB0";
    return options;
  }
  fs::path dir_;
};

TEST_F(PtyDeviceTest, ProbeStartAndStopThroughTheLink) {
  PtyDevice device(Options());
  ASSERT_TRUE(fs::is_symlink(device.link()));
  EXPECT_EQ(fs::read_symlink(device.link()), device.path());

  HostPort host(device.hostPath());
  host.Send({proto::CMD_STOP});
  host.Flush();
  host.Send({proto::CMD_QUERY_DEVICE});
  const Bytes reply = host.Read(1000ms, proto::kRecordReplySize);
  ASSERT_EQ(reply.size(), proto::kRecordReplySize);
  EXPECT_TRUE(host.Read(50ms).empty()) << "nothing after the reply";
  std::uint8_t record[32];
  ASSERT_EQ(proto::DecodeTransferForm(reply, record), 32u);
  EXPECT_EQ(proto::DeviceName(proto::ParseDevInfo(record)), "RQ2710A");

  host.Send({proto::CMD_START});
  const Bytes stream = host.Read(800ms);  // the first R peak comes 0.5 s into the stream
  proto::FrameExtractor extractor(proto::kSerialFrameSize);
  float top = 0;
  extractor.Feed(stream, [&](const std::uint8_t* f) { top = std::max(top, proto::DecodeSerialFrame(f).ecg); });
  EXPECT_GT(extractor.frames(), 300u);
  EXPECT_EQ(extractor.syncErrors(), 0u);
  EXPECT_GT(top, 200.0f) << "no R peak";

  host.Send({proto::CMD_STOP});
  host.Read(100ms);  // what was on its way
  EXPECT_TRUE(host.Read(100ms).empty()) << "the device went quiet";
  const auto counters = device.counters();
  EXPECT_EQ(counters.starts, 1u);
  EXPECT_GE(counters.stops, 1u);  // the first one may be lost in the flush after it
  EXPECT_FALSE(device.streaming());
}

TEST_F(PtyDeviceTest, HostMayCloseAndReopenTheLine) {
  PtyDevice device(Options());
  for (int session = 0; session < 2; ++session) {
    HostPort host(device.hostPath());
    host.Flush();
    host.Send({proto::CMD_QUERY_DEVICE});
    EXPECT_EQ(host.Read(1000ms, proto::kRecordReplySize).size(), proto::kRecordReplySize);
  }
}

// Two sessions of the serial host against one device: probe (stop, flush, drain, query), start,
// stream, stop with flushes around it, close; then the same again.
TEST_F(PtyDeviceTest, SessionsOfTheSerialHostFollowEachOther) {
  PtyDevice device(Options());
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    HostPort host(device.hostPath());
    host.Flush();
    host.Send({proto::CMD_STOP});
    host.Flush();
    std::this_thread::sleep_for(10ms);
    host.Read(20ms);  // drain
    host.Flush();
    host.Send({proto::CMD_QUERY_DEVICE});
    EXPECT_EQ(host.Read(1000ms, proto::kRecordReplySize).size(), proto::kRecordReplySize);
    EXPECT_TRUE(host.Read(30ms).empty());

    host.Flush();
    host.Send({proto::CMD_START});
    proto::FrameExtractor extractor(proto::kSerialFrameSize);
    extractor.Feed(host.Read(300ms), [](const std::uint8_t*) {});
    EXPECT_GT(extractor.frames(), 150u);
    EXPECT_EQ(extractor.syncErrors(), 0u);

    host.Flush();
    host.Send({proto::CMD_STOP});
    host.Flush();
  }
  EXPECT_EQ(device.counters().starts, 2u);
}

// The frame report tells a benchmark when each sample left: never a frame before the terminal
// took it, in the end exactly the frames the host read, and counted again from each start.
TEST_F(PtyDeviceTest, ReportsFramesTheTerminalTook) {
  std::mutex mutex;
  std::vector<std::uint64_t> reports;
  PtyDeviceOptions options = Options();
  options.faults.garbageEvery = 7;  // bytes between frames must not count as frames
  options.onFramesWritten = [&](std::uint64_t frames, std::chrono::steady_clock::time_point) {
    std::lock_guard lock(mutex);
    reports.push_back(frames);
  };
  auto reported = [&] {
    std::lock_guard lock(mutex);
    return reports.empty() ? std::uint64_t{0} : reports.back();
  };
  PtyDevice device(options);
  HostPort host(device.hostPath());
  host.Send({proto::CMD_QUERY_DEVICE});
  ASSERT_EQ(host.Read(1000ms, proto::kRecordReplySize).size(), proto::kRecordReplySize);
  EXPECT_EQ(reported(), 0u) << "a reply is no frame";

  for (int stream = 0; stream < 2; ++stream) {
    SCOPED_TRACE(stream);
    {
      std::lock_guard lock(mutex);
      reports.clear();
    }
    host.Send({proto::CMD_START});
    proto::FrameExtractor extractor(proto::kSerialFrameSize);
    for (int i = 0; i < 10; ++i) {
      const std::uint64_t before = reported();
      extractor.Feed(host.Read(30ms), [](const std::uint8_t*) {});
      EXPECT_GE(extractor.frames(), before) << "reported frames the host could not read";
    }
    // A stop without a flush behind it arrives; the device drops what it still held back.
    host.Send({proto::CMD_STOP});
    extractor.Feed(host.Read(150ms), [](const std::uint8_t*) {});
    EXPECT_GT(extractor.frames(), 200u);
    EXPECT_EQ(extractor.frames(), reported());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LT(reports.front(), 20u) << "counted from the start";
  }
}

TEST_F(PtyDeviceTest, DeviceLeftStreamingIsSilencedByStop) {
  PtyDeviceOptions options = Options();
  options.streaming = true;
  PtyDevice device(options);
  HostPort host(device.hostPath());
  EXPECT_GT(host.Read(200ms).size(), 500u);
  // As the hosts do: the stop command, then at once discard what is pending both ways. The
  // terminal may lose the written byte in that flush; the device stops either way.
  host.Send({proto::CMD_STOP});
  host.Flush();
  host.Read(100ms);
  host.Flush();
  EXPECT_TRUE(host.Read(100ms).empty());
  const auto counters = device.counters();
  EXPECT_GE(counters.stops + counters.stopsByFlush, 1u);
}

TEST_F(PtyDeviceTest, FaultsApplyWhileRunning) {
  PtyDevice device(Options());
  HostPort host(device.hostPath());
  FaultConfig faults;
  faults.replyExtraBytes = 1;
  device.SetFaults(faults);
  host.Send({proto::CMD_QUERY_DEVICE});
  EXPECT_EQ(host.Read(500ms, 67).size(), 67u);
  faults = {};
  faults.silent = true;
  device.SetFaults(faults);
  host.Send({proto::CMD_QUERY_DEVICE, proto::CMD_START});
  EXPECT_TRUE(host.Read(200ms).empty());
}

TEST_F(PtyDeviceTest, UnplugEndsTheLineAndRemovesTheLink) {
  PtyDevice device(Options());
  HostPort host(device.hostPath());
  host.Send({proto::CMD_START});
  EXPECT_FALSE(host.Read(100ms).empty());
  device.Unplug();
  EXPECT_TRUE(device.unplugged());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "sub" / "ttyUSB0")));
  ssize_t n;
  const auto end = std::chrono::steady_clock::now() + 1s;
  do n = host.ReadOnce();
  while (n > 0 && std::chrono::steady_clock::now() < end);  // bytes still in the line
  EXPECT_TRUE(n == 0 || (n < 0 && host.error() == EIO)) << n << " errno " << host.error();
}

TEST_F(PtyDeviceTest, UnplugsItselfAfterTheSetTime) {
  PtyDeviceOptions options = Options();
  options.faults.unplugAfterSeconds = 0.2;
  auto device = std::make_unique<PtyDevice>(options);
  for (int i = 0; i < 2000 && !device->unplugged(); ++i) {
    // The names stay readable while the device's own thread pulls the plug.
    EXPECT_EQ(device->link(), options.link);
    EXPECT_EQ(device->hostPath(), options.link.string());
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(device->unplugged());
  EXPECT_FALSE(fs::exists(fs::symlink_status(options.link)));

  // A new device takes the name (its terminal may well have the same number); the old one,
  // destroyed now, leaves that link alone.
  options.faults.unplugAfterSeconds = 0;
  PtyDevice replacement(options);
  device.reset();
  ASSERT_TRUE(fs::is_symlink(options.link));
  EXPECT_EQ(fs::read_symlink(options.link), replacement.path());
}

TEST_F(PtyDeviceTest, LinkReplacesOnlyAStaleSymlink) {
  const fs::path link = dir_ / "ttyUSB0";
  fs::create_symlink("/dev/null", link);
  PtyDeviceOptions options = Options();
  options.link = link;
  {
    PtyDevice device(options);
    EXPECT_EQ(fs::read_symlink(link), device.path());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "removed with the device";

  std::ofstream(link) << "not a link";
  EXPECT_THROW(PtyDevice{options}, std::runtime_error);
  EXPECT_TRUE(fs::is_regular_file(link));
}

}  // namespace
}  // namespace cardilo::simulator
