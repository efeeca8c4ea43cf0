// The service's control loop driven directly: what it reports and logs for each request.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cardilo/service/execute_windows.h"
#include "cardilo/service/log.h"

namespace cardilo::service::windows {
namespace {

using Clock = std::chrono::steady_clock;

struct Report {
  ServiceStatus status;
  Clock::time_point at;
};

struct Outcome {
  std::vector<Report> reports;
  std::vector<std::string> log;
};

const ServiceStatus kRunning{.state = SERVICE_RUNNING, .accepts = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN};

// Runs Execute on its own thread, as the dispatcher does, with the requests queued up front.
Outcome Drive(const std::vector<ControlRequest>& requests) {
  Outcome run;
  std::mutex logMutex;
  SetLogWriter([&](std::string_view text) {
    std::lock_guard lock(logMutex);
    run.log.emplace_back(text);
  });
  ControlRequests queue;
  for (const ControlRequest& request : requests) queue.Push(request);
  std::thread dispatcher([&] {
    Execute({"cardiloTest", "is", "manual-started"}, queue,
            [&](const ServiceStatus& status) { run.reports.push_back({status, Clock::now()}); });
  });
  dispatcher.join();
  SetLogWriter(nullptr);
  return run;
}

std::vector<ServiceStatus> States(const Outcome& run) {
  std::vector<ServiceStatus> states;
  for (const Report& report : run.reports) states.push_back(report.status);
  return states;
}

TEST(Execute, StopAndShutdownEndTheServiceAlike) {
  for (DWORD control : {DWORD{SERVICE_CONTROL_STOP}, DWORD{SERVICE_CONTROL_SHUTDOWN}}) {
    SCOPED_TRACE(control);
    const Outcome run = Drive({{.control = control, .currentStatus = kRunning}});
    const std::vector<ServiceStatus> expected = {
        {.state = SERVICE_START_PENDING}, kRunning, {.state = SERVICE_STOP_PENDING}};
    EXPECT_EQ(States(run), expected);
    EXPECT_EQ(run.log, (std::vector<std::string>{"service: starting system service",
                                                  "service: stopping system service"}));
  }
}

TEST(Execute, InterrogateIsAnsweredTwiceWithTheCurrentStatus) {
  const Outcome run = Drive({{.control = SERVICE_CONTROL_INTERROGATE, .currentStatus = kRunning},
                         {.control = SERVICE_CONTROL_STOP, .currentStatus = kRunning}});
  const std::vector<ServiceStatus> expected = {
      {.state = SERVICE_START_PENDING}, kRunning, kRunning, kRunning, {.state = SERVICE_STOP_PENDING}};
  ASSERT_EQ(States(run), expected);
  // The Windows timer may fire up to one tick early; 100 ms asked for.
  EXPECT_GE(run.reports[3].at - run.reports[2].at, std::chrono::milliseconds(90));
}

TEST(Execute, UnexpectedRequestsAreLoggedAndTheServiceGoesOn) {
  const Outcome run = Drive({{.control = SERVICE_CONTROL_PAUSE, .currentStatus = kRunning},
                         {.control = 200, .eventType = 3, .eventData = 7, .currentStatus = kRunning},
                         {.control = SERVICE_CONTROL_STOP, .currentStatus = kRunning}});
  EXPECT_EQ(run.log, (std::vector<std::string>{"service: starting system service",
                                                "service: unexpected control request #{2 0 0 {4 5 0 0}}",
                                                "service: unexpected control request #{200 3 7 {4 5 0 0}}",
                                                "service: stopping system service"}));
  EXPECT_EQ(States(run).back(), ServiceStatus{.state = SERVICE_STOP_PENDING});
}

}  // namespace
}  // namespace cardilo::service::windows
