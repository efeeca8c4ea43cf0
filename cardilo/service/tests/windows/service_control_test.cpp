// The service control commands against the system's service manager, through the test service
// program "cardilo_service_probe" copied into a folder whose name holds a space.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cardilo/service/event_log_windows.h"
#include "cardilo/service/windows_api.h"

namespace cardilo::service::windows {
namespace {

constexpr char kName[] = "cardiloTest";
constexpr wchar_t kWideName[] = L"cardiloTest";

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

struct Result {
  DWORD exitCode = 0;
  std::string out;  // standard output with CR LF turned into LF
};

class ServiceControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH];
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp, length) + L"cardilo service probe";
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    probe_ = folder_ + L"\\cardilo_service_probe.exe";
    ASSERT_TRUE(::CopyFileW((Folder(OwnPath()) + L"\\cardilo_service_probe.exe").c_str(), probe_.c_str(), FALSE))
        << LastErrorText();
  }

  void SetUp() override {
    Uninstall();
    ::DeleteFileW(LogPath().c_str());
  }
  // An installed test service starts again with the next program in this prefix: never leave it.
  void TearDown() override { Uninstall(); }

  static void Uninstall() {
    Run(L"uninstall");
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventLogSourceKey(kName).c_str());
  }

  static std::wstring LogPath() { return folder_ + L"\\service.log"; }

  static Result Run(const std::wstring& command) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = L"\"" + probe_ + L"\"" + (command.empty() ? L"" : L" " + command);
    PROCESS_INFORMATION process{};
    Result result;
    if (!::CreateProcessW(probe_.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
      ADD_FAILURE() << "cannot run the probe: " << LastErrorText();
      ::CloseHandle(readEnd);
      ::CloseHandle(writeEnd);
      return result;
    }
    ::CloseHandle(writeEnd);
    char buffer[512];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.out.append(buffer, got);
    ::CloseHandle(readEnd);
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.hProcess, &result.exitCode);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    for (std::size_t at; (at = result.out.find("\r\n")) != std::string::npos;) result.out.erase(at, 1);
    return result;
  }

  static std::string ReadLog() {
    std::ifstream file(LogPath().c_str());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  static inline std::wstring folder_;
  static inline std::wstring probe_;
};

struct Handle {
  SC_HANDLE value;
  explicit Handle(SC_HANDLE h) : value(h) {}
  ~Handle() {
    if (value) ::CloseServiceHandle(value);
  }
};

Handle OpenTestService() {
  Handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  return Handle(::OpenServiceW(manager.value, kWideName, SERVICE_ALL_ACCESS));
}

struct Config {
  DWORD type, start, errorControl;
  std::wstring binaryPath, displayName, account;
  bool operator==(const Config&) const = default;
};

Config QueryConfig(SC_HANDLE service) {
  DWORD needed = 0;
  ::QueryServiceConfigW(service, nullptr, 0, &needed);
  std::string buffer(needed, '\0');
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  EXPECT_TRUE(::QueryServiceConfigW(service, config, needed, &needed)) << LastErrorText();
  return {config->dwServiceType,
          config->dwStartType,
          config->dwErrorControl,
          config->lpBinaryPathName ? config->lpBinaryPathName : L"",
          config->lpDisplayName ? config->lpDisplayName : L"",
          config->lpServiceStartName ? config->lpServiceStartName : L""};
}

struct SourceValues {
  DWORD fileType = 0;
  std::wstring file;
  DWORD typesType = 0, types = 0;
};

bool ReadSource(SourceValues& values) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, EventLogSourceKey(kName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  wchar_t file[MAX_PATH] = {};
  DWORD size = sizeof file;
  ::RegQueryValueExW(key, L"EventMessageFile", nullptr, &values.fileType, reinterpret_cast<BYTE*>(file), &size);
  values.file = file;
  size = sizeof values.types;
  ::RegQueryValueExW(key, L"TypesSupported", nullptr, &values.typesType, reinterpret_cast<BYTE*>(&values.types),
                     &size);
  ::RegCloseKey(key);
  return true;
}

// The service manager may answer with a stale state just after a start: ask again for a while.
DWORD WaitForState(SC_HANDLE service, DWORD wanted) {
  SERVICE_STATUS status{};
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::QueryServiceStatus(service, &status) && status.dwCurrentState == wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return status.dwCurrentState;
}

TEST_F(ServiceControl, InstallRegistersServiceAndEventLogSourceOnce) {
  Result first = Run(L"install");
  EXPECT_EQ(first.exitCode, 0u);
  EXPECT_EQ(first.out, "service: service cardiloTest installed\n");

  Config installed;
  {
    Handle service = OpenTestService();
    ASSERT_TRUE(service.value) << LastErrorText();
    installed = QueryConfig(service.value);
  }
  EXPECT_EQ(installed.type, DWORD{SERVICE_WIN32_OWN_PROCESS});
  EXPECT_EQ(installed.start, DWORD{SERVICE_AUTO_START});
  EXPECT_EQ(installed.errorControl, DWORD{SERVICE_ERROR_IGNORE});
  EXPECT_EQ(installed.binaryPath, L"\"" + probe_ + L"\"");  // quoted: the folder name holds a space
  EXPECT_EQ(installed.displayName, L"cardilo test service");
  SourceValues source;
  ASSERT_TRUE(ReadSource(source));
  EXPECT_EQ(source.fileType, DWORD{REG_EXPAND_SZ});
  EXPECT_EQ(source.file, L"%SystemRoot%\\System32\\EventCreate.exe");
  EXPECT_EQ(source.typesType, DWORD{REG_DWORD});
  EXPECT_EQ(source.types, 7u);

  // Recovery: restarted 5 s after each failure, the count reset after a day. Wine's service
  // manager (8.0) accepts the setting but can neither store nor report it ("Invalid level"); there
  // only the install's success says that it was accepted.
  {
    Handle service = OpenTestService();
    DWORD needed = 0;
    ::QueryServiceConfig2W(service.value, SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed);
    std::string buffer(std::max<DWORD>(needed, sizeof(SERVICE_FAILURE_ACTIONSW)), '\0');
    auto* failure = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer.data());
    bool reported = ::QueryServiceConfig2W(service.value, SERVICE_CONFIG_FAILURE_ACTIONS,
                                           reinterpret_cast<BYTE*>(buffer.data()), needed, &needed);
    if (!reported && ::GetLastError() == ERROR_INVALID_LEVEL) {
      std::printf("note: this service manager does not report recovery actions\n");
    } else {
      ASSERT_TRUE(reported) << LastErrorText();
      EXPECT_EQ(failure->dwResetPeriod, 86400u);
      ASSERT_EQ(failure->cActions, 3u);
      for (DWORD i = 0; i < failure->cActions; ++i) {
        EXPECT_EQ(failure->lpsaActions[i].Type, SC_ACTION_RESTART) << i;
        EXPECT_EQ(failure->lpsaActions[i].Delay, 5000u) << i;
      }
    }
  }

  Result second = Run(L"install");
  EXPECT_EQ(second.out, "service cardiloTest already exists\n");
  Handle service = OpenTestService();
  ASSERT_TRUE(service.value);
  EXPECT_EQ(QueryConfig(service.value), installed);
}

TEST_F(ServiceControl, UninstallRemovesServiceAndSourceThenReportsNotInstalled) {
  ASSERT_EQ(Run(L"install").out, "service: service cardiloTest installed\n");
  Result removed = Run(L"uninstall");
  EXPECT_EQ(removed.out, "");
  EXPECT_FALSE(OpenTestService().value);
  EXPECT_EQ(::GetLastError(), DWORD{ERROR_SERVICE_DOES_NOT_EXIST});
  SourceValues source;
  EXPECT_FALSE(ReadSource(source));

  Result again = Run(L"uninstall");
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_EQ(again.out, "service cardiloTest not installed\n");
}

TEST_F(ServiceControl, LeftOverEventLogSourceUndoesTheInstall) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventLogSourceKey(kName).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  Result result = Run(L"install");
  EXPECT_EQ(result.out.rfind("SetupEventLogSource() failed: ", 0), 0u) << result.out;
  EXPECT_FALSE(OpenTestService().value);
}

TEST_F(ServiceControl, ControlsOfAServiceThatIsNotInstalled) {
  for (const wchar_t* command : {L"start", L"stop"}) {
    Result result = Run(command);
    EXPECT_EQ(result.out.rfind("could not access service ", 0), 0u) << result.out;
    EXPECT_GT(result.out.size(), std::string("could not access service \n").size()) << "no system text";
  }
}

TEST_F(ServiceControl, StartRunAndStop) {
  ASSERT_EQ(Run(L"install").out, "service: service cardiloTest installed\n");
  EXPECT_EQ(Run(L"start").out, "");
  Handle service = OpenTestService();
  ASSERT_TRUE(service.value);
  // Running at all means the probe saw a non-interactive session: else it would have ended at once.
  ASSERT_EQ(WaitForState(service.value, SERVICE_RUNNING), DWORD{SERVICE_RUNNING});

  SERVICE_STATUS status{};
  ASSERT_TRUE(::ControlService(service.value, SERVICE_CONTROL_INTERROGATE, &status)) << LastErrorText();
  EXPECT_EQ(status.dwCurrentState, DWORD{SERVICE_RUNNING});
  EXPECT_EQ(status.dwControlsAccepted, DWORD{SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN});
  // A control of the service's own range is passed on; the service logs it and keeps running.
  EXPECT_TRUE(::ControlService(service.value, 200, &status)) << LastErrorText();

  Result stopped = Run(L"stop");
  EXPECT_EQ(stopped.out, "");
  EXPECT_EQ(WaitForState(service.value, SERVICE_STOPPED), DWORD{SERVICE_STOPPED});
  EXPECT_EQ(ReadLog(),
            "service: starting cardiloTest service\n"
            "service: starting system service\n"
            "service: unexpected control request #{200 0 0 {4 5 0 0}}\n"
            "service: stopping system service\n"
            "service: cardiloTest service stopped\n");

  Result again = Run(L"stop");
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_EQ(again.out.rfind("could not send control=1: ", 0), 0u) << again.out;
}

// A service that cannot do its work is seen by the service manager as stopped with a failure
// (a service-specific exit code), not as running.
TEST_F(ServiceControl, AFailedServiceStopsWithItsExitCode) {
  const std::wstring fail = folder_ + L"\\fail";
  std::ofstream(fail.c_str()) << "fail";
  ASSERT_EQ(Run(L"install").out, "service: service cardiloTest installed\n");
  // Whether the start itself reports an error depends on how soon the service manager looks
  // (the service stops at once); what counts is the state it is left in.
  Run(L"start");
  Handle service = OpenTestService();
  ASSERT_TRUE(service.value);
  // Stopped already before the start: wait for the stop that carries the failure.
  SERVICE_STATUS status{};
  for (int attempt = 0; attempt < 100; ++attempt) {
    ASSERT_TRUE(::QueryServiceStatus(service.value, &status)) << LastErrorText();
    if (status.dwCurrentState == SERVICE_STOPPED && status.dwWin32ExitCode != NO_ERROR) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::DeleteFileW(fail.c_str());
  EXPECT_EQ(status.dwCurrentState, DWORD{SERVICE_STOPPED});
  EXPECT_EQ(status.dwWin32ExitCode, DWORD{ERROR_SERVICE_SPECIFIC_ERROR});
  EXPECT_EQ(status.dwServiceSpecificExitCode, 1u);
  EXPECT_EQ(ReadLog(), "service: cardiloTest service failed: no work possible\n");
}

TEST_F(ServiceControl, BareProgramFromAConsoleIsInteractive) {
  Result result = Run(L"");
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, "interactive\n");
}

}  // namespace
}  // namespace cardilo::service::windows
