#pragma once
// The Windows service's control loop, apart from the service dispatcher so that it can be driven
// directly: control requests come in through a queue, status reports go out through a sink.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cardilo/service/windows_api.h"

namespace cardilo::service::windows {

// What the service reports to the service manager.
struct ServiceStatus {
  DWORD state = SERVICE_STOPPED;
  DWORD accepts = 0;
  DWORD checkPoint = 0;
  DWORD waitHint = 0;
  bool operator==(const ServiceStatus&) const = default;
};

// One request from the service manager, with the status last reported when it arrived.
struct ControlRequest {
  DWORD control = 0;
  DWORD eventType = 0;
  std::uintptr_t eventData = 0;
  ServiceStatus currentStatus;
};

// Requests handed from the dispatcher's handler (which must not block) to the control loop.
class ControlRequests {
 public:
  void Push(const ControlRequest& request);
  ControlRequest Pop();  // waits for the next request

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ControlRequest> queue_;
};

using StatusSink = std::function<void(const ServiceStatus&)>;

// Reports start pending, then running (stop and shutdown accepted) and answers requests until a
// stop or shutdown arrives; reports stop pending and returns. The start arguments are ignored.
void Execute(const std::vector<std::string>& args, ControlRequests& requests, const StatusSink& report);

// A request's fields as numbers, as the log shows unexpected ones: "{control type data {state accepts checkpoint hint}}".
std::string Describe(const ControlRequest& request);

}  // namespace cardilo::service::windows
