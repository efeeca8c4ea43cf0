// Command bytes on a line whose output never drains: the wait for them is bounded and logged.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "device_log.h"
#include "serial_port.h"

// Output discards the layer asks for. A real terminal's close waits for its queued output (30 s by
// default); no test line can show that wait, so the discard that spares it is counted here and
// then done as usual.
std::atomic<int> g_outputDiscards{0};
extern "C" int tcflush(int fd, int queue) noexcept {
  if (queue == TCOFLUSH) ++g_outputDiscards;
  static const auto real = reinterpret_cast<int (*)(int, int)>(::dlsym(RTLD_NEXT, "tcflush"));
  return real(fd, queue);
}

namespace cardilo::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> g_lines;
void Collect(const char* text) { g_lines.emplace_back(text); }

// A socket whose peer does not read reports its unread bytes through the same output-queue
// request as a terminal, so it stands in for a wedged adapter.
TEST(SerialPort, OutputThatNeverDrainsIsGivenUpOnWithALogLine) {
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  g_lines.clear();
  setLogFunction(&Collect);

  const auto before = Clock::now();
  EXPECT_EQ(sendCommand(line[0], 0x55), 1) << "the byte itself was written";
  const auto took = Clock::now() - before;
  EXPECT_LT(took, 5s);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_TRUE(g_lines[0].starts_with("Output not drained after 300 ms, ")) << g_lines[0];

  // Once the other end has taken the byte the queue is empty and nothing is logged.
  char got = 0;
  ASSERT_EQ(::read(line[1], &got, 1), 1);
  EXPECT_EQ(got, 0x55);
  EXPECT_TRUE(drainOutput(line[0]));
  EXPECT_EQ(g_lines.size(), 1u);

  // Closing a wedged line does not hang either, and what did not drain is discarded first.
  g_outputDiscards = 0;
  ASSERT_EQ(::write(line[0], "x", 1), 1);
  closeSerialPort(line[0], termios{});
  EXPECT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_outputDiscards.load(), 1);
  ::close(line[1]);

  // A line that drained keeps its output.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  g_outputDiscards = 0;
  closeSerialPort(line[0], termios{});
  EXPECT_EQ(g_outputDiscards.load(), 0);
  ::close(line[1]);
  setLogFunction(nullptr);
}

}  // namespace
}  // namespace cardilo::serial
