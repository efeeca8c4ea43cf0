#include "cardilo/service/execute_windows.h"

#include <chrono>
#include <thread>

#include "cardilo/service/log.h"

namespace cardilo::service::windows {

void ControlRequests::Push(const ControlRequest& request) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(request);
  }
  ready_.notify_one();
}

ControlRequest ControlRequests::Pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !queue_.empty(); });
  ControlRequest request = queue_.front();
  queue_.pop_front();
  return request;
}

std::string Describe(const ControlRequest& request) {
  const ServiceStatus& s = request.currentStatus;
  std::string text = "{";
  for (std::uintmax_t field : {std::uintmax_t{request.control}, std::uintmax_t{request.eventType},
                               std::uintmax_t{request.eventData}}) {
    text += std::to_string(field);
    text += ' ';
  }
  text += '{';
  for (DWORD field : {s.state, s.accepts, s.checkPoint, s.waitHint}) {
    text += std::to_string(field);
    text += ' ';
  }
  text.back() = '}';
  text += '}';
  return text;
}

void Execute(const std::vector<std::string>& /*args*/, ControlRequests& requests, const StatusSink& report) {
  report({.state = SERVICE_START_PENDING});
  Log("service: starting system service");
  report({.state = SERVICE_RUNNING, .accepts = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN});
  for (bool running = true; running;) {
    const ControlRequest request = requests.Pop();
    switch (request.control) {
      case SERVICE_CONTROL_INTERROGATE:
        report(request.currentStatus);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        report(request.currentStatus);
        break;
      case SERVICE_CONTROL_STOP:
      case SERVICE_CONTROL_SHUTDOWN:
        running = false;
        break;
      default:
        Log("service: unexpected control request #" + Describe(request));
        break;
    }
  }
  Log("service: stopping system service");
  report({.state = SERVICE_STOP_PENDING});
}

}  // namespace cardilo::service::windows
