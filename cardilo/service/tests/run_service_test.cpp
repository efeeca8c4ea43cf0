#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cardilo/service/log.h"
#include "cardilo/service/service.h"

namespace cardilo::service {
namespace {

class LogCapture {
 public:
  LogCapture() {
    SetLogWriter([this](std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~LogCapture() { SetLogWriter({}); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool WaitFor(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (Lines().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(RunSystemService, RunsUntilTerminatedBySignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    LogCapture log;
    std::thread service([] { RunSystemService("cardilo"); });
    ASSERT_TRUE(log.WaitFor(2));
    // The signal goes to the process, so any thread may take it.
    ::kill(::getpid(), signal);
    service.join();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"service: starting cardilo service", "service: starting system service",
                                                     "service: stopping system service", "service: cardilo service stopped"}));
  }
  // The process's own signal handling is back as it was.
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace cardilo::service
