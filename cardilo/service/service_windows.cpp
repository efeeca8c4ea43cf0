// Service control on Windows: the service control manager, the event-log source beside the
// service, and the service dispatcher that runs the control loop.
#include "cardilo/service/windows_api.h"
// windows_api.h comes first: it takes back the name StartService from windows.h.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cardilo/service/event_log_windows.h"
#include "cardilo/service/execute_windows.h"
#include "cardilo/service/log.h"
#include "cardilo/service/service.h"

namespace cardilo::service {
namespace {

using windows::ErrorText;
using windows::LastErrorText;
using windows::Wide;

// Closes a service manager or service handle when it goes out of scope.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() { Reset(); }
  void Reset(SC_HANDLE handle = nullptr) {
    if (handle_) ::CloseServiceHandle(handle_);
    handle_ = handle;
  }
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// The local service control manager with full access (administrator rights needed).
Error Connect(ServiceHandle& manager) {
  SC_HANDLE handle = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!handle) return LastErrorText();
  manager.Reset(handle);
  return std::nullopt;
}

SC_HANDLE OpenByName(const ServiceHandle& manager, const std::string& name) {
  return ::OpenServiceW(manager.get(), Wide(name).c_str(), SERVICE_ALL_ACCESS);
}

Error ExecutablePath(std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return LastErrorText();
    if (length < buffer.size()) {
      path.assign(buffer.data(), length);
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Quotes an argument by the usual command-line rules when it holds blanks or quotes, so that the
// service manager never splits a path like C:\Program Files\... at its first space.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');  // backslashes before the closing quote are doubled
  quoted += L'"';
  return quoted;
}

// --- The running service --------------------------------------------------------------------

// Shared between the dispatcher's handler, the service's main function and RunSystemService.
struct Runner {
  std::wstring name;
  SERVICE_STATUS_HANDLE handle = nullptr;
  windows::ControlRequests requests;
  std::mutex mutex;
  windows::ServiceStatus last;  // the status last reported
  std::optional<DWORD> failure;

  void Report(const windows::ServiceStatus& status, DWORD exitCode = NO_ERROR, DWORD specificExitCode = 0) {
    std::lock_guard lock(mutex);
    last = status;
    SERVICE_STATUS report{};
    report.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    report.dwCurrentState = status.state;
    report.dwControlsAccepted = status.accepts;
    report.dwWin32ExitCode = exitCode;
    report.dwServiceSpecificExitCode = specificExitCode;
    report.dwCheckPoint = status.checkPoint;
    report.dwWaitHint = status.waitHint;
    if (!::SetServiceStatus(handle, &report)) {
      Log("service: could not report service status: " + LastErrorText());
    }
  }

  windows::ServiceStatus Last() {
    std::lock_guard lock(mutex);
    return last;
  }
};

Runner* g_runner = nullptr;

// Called by the dispatcher on its own thread; hands the request on and never blocks.
DWORD WINAPI HandleControl(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) {
  auto* runner = static_cast<Runner*>(context);
  runner->requests.Push({.control = control,
                         .eventType = eventType,
                         .eventData = reinterpret_cast<std::uintptr_t>(eventData),
                         .currentStatus = runner->Last()});
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
  Runner& runner = *g_runner;
  runner.handle = ::RegisterServiceCtrlHandlerExW(runner.name.c_str(), HandleControl, &runner);
  if (!runner.handle) {
    runner.failure = ::GetLastError();
    return;
  }
  std::vector<std::string> args;
  for (DWORD i = 0; i < argc; ++i) args.push_back(windows::Utf8(argv[i]));
  windows::Execute(args, runner.requests, [&runner](const windows::ServiceStatus& status) { runner.Report(status); });
  runner.Report({.state = SERVICE_STOPPED}, NO_ERROR);
}

// The service main of a service that could not start its work: stopped at once, with a
// service-specific exit code, so that the service manager records a failure (and applies any
// recovery actions) instead of showing a running service.
void WINAPI FailedServiceMain(DWORD, LPWSTR*) {
  Runner& runner = *g_runner;
  runner.handle = ::RegisterServiceCtrlHandlerExW(runner.name.c_str(), HandleControl, &runner);
  if (!runner.handle) {
    runner.failure = ::GetLastError();
    return;
  }
  // Start pending first, as a service whose start fails during its initialisation does: the
  // starter then returns, and the stop with the exit code follows.
  runner.Report({.state = SERVICE_START_PENDING});
  runner.Report({.state = SERVICE_STOPPED}, ERROR_SERVICE_SPECIFIC_ERROR, 1);
}

// A kiosk's service comes back by itself: restarted 5 s after every failure, with the failure
// count reset after a day without one.
Error SetRecoveryActions(SC_HANDLE service) {
  SC_ACTION actions[3] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 60 * 60;  // seconds
  failure.cActions = 3;
  failure.lpsaActions = actions;
  if (!::ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) return LastErrorText();
  return std::nullopt;
}

}  // namespace

Error InstallService(const std::string& name, const std::string& displayName, std::string_view /*unitText*/) {
  std::wstring executable;
  if (Error error = ExecutablePath(executable)) return error;
  ServiceHandle manager;
  if (Error error = Connect(manager)) return error;
  if (ServiceHandle existing(OpenByName(manager, name)); existing) {
    return "service " + name + " already exists";
  }
  const std::wstring binaryPath = QuoteArgument(executable);
  ServiceHandle service(::CreateServiceW(manager.get(), Wide(name).c_str(), Wide(displayName).c_str(),
                                         SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                         SERVICE_ERROR_IGNORE, binaryPath.c_str(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr));
  if (!service) return LastErrorText();
  if (Error error = SetRecoveryActions(service.get())) {
    ::DeleteService(service.get());
    return "ChangeServiceConfig2() failed: " + *error;
  }
  if (Error error = windows::SetupEventLogSource(name)) {
    ::DeleteService(service.get());
    return "SetupEventLogSource() failed: " + *error;
  }
  std::printf("service: service %s installed\n", name.c_str());
  std::fflush(stdout);
  return std::nullopt;
}

Error UninstallService(const std::string& name) {
  ServiceHandle manager;
  if (Error error = Connect(manager)) return error;
  ServiceHandle service(OpenByName(manager, name));
  if (!service) return "service " + name + " not installed";
  if (!::DeleteService(service.get())) return LastErrorText();
  if (Error error = windows::RemoveEventLogSource(name)) return "RemoveEventLogSource() failed: " + *error;
  return std::nullopt;
}

Error StartService(const std::string& name) {
  ServiceHandle manager;
  if (Error error = Connect(manager)) return error;
  ServiceHandle service(OpenByName(manager, name));
  if (!service) return "could not access service " + LastErrorText();
  const wchar_t* args[] = {L"is", L"manual-started"};
  if (!::StartServiceW(service.get(), 2, args)) return "could not start service: " + LastErrorText();
  return std::nullopt;
}

Error StopService(const std::string& name) {
  using Clock = std::chrono::steady_clock;
  ServiceHandle manager;
  if (Error error = Connect(manager)) return error;
  ServiceHandle service(OpenByName(manager, name));
  if (!service) return "could not access service " + LastErrorText();
  SERVICE_STATUS status{};
  if (!::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    return "could not send control=" + std::to_string(SERVICE_CONTROL_STOP) + ": " + LastErrorText();
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (status.dwCurrentState != SERVICE_STOPPED) {
    if (Clock::now() > deadline) {
      return "timeout waiting for service to go to state=" + std::to_string(SERVICE_STOPPED);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!::QueryServiceStatus(service.get(), &status)) {
      return "could not retrieve service status: " + LastErrorText();
    }
  }
  return std::nullopt;
}

bool IsInteractiveSession() {
  // A service runs in a window station of its own that is never shown; a person's console
  // (also a remote desktop) runs in the visible one. Token groups and session numbers cannot
  // tell the two apart everywhere.
  HWINSTA station = ::GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!station || !::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    Log("service: failed to determine if we are running an interactive session: " + LastErrorText());
    std::exit(1);
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void RunSystemService(const std::string& name) {
  Log("service: starting " + name + " service");
  Runner runner;
  runner.name = Wide(name);
  g_runner = &runner;
  SERVICE_TABLE_ENTRYW table[] = {{runner.name.data(), ServiceMain}, {nullptr, nullptr}};
  const bool dispatched = ::StartServiceCtrlDispatcherW(table) != 0;
  const DWORD code = dispatched ? runner.failure.value_or(NO_ERROR) : ::GetLastError();
  g_runner = nullptr;
  if (code != NO_ERROR) {
    Log("service: " + name + " service failed: " + ErrorText(code));
    return;
  }
  Log("service: " + name + " service stopped");
}

void ReportServiceFailed(const std::string& name, const std::string& reason) {
  Log("service: " + name + " service failed: " + reason);
  Runner runner;
  runner.name = Wide(name);
  g_runner = &runner;
  SERVICE_TABLE_ENTRYW table[] = {{runner.name.data(), FailedServiceMain}, {nullptr, nullptr}};
  const bool dispatched = ::StartServiceCtrlDispatcherW(table) != 0;
  const DWORD code = dispatched ? runner.failure.value_or(NO_ERROR) : ::GetLastError();
  g_runner = nullptr;
  if (code != NO_ERROR) Log("service: " + name + " service failed: " + ErrorText(code));
}

}  // namespace cardilo::service
