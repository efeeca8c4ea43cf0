// A small service program for the tests: the service control commands for the service
// "cardiloTest", and with no command the service itself unless a person started it.
// Run as the service it logs into "service.log" beside itself, where the tests read it.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "cardilo/service/windows_api.h"
// after windows_api.h, which keeps the name StartService ours
#include "cardilo/service/log.h"
#include "cardilo/service/service.h"

namespace {

constexpr char kName[] = "cardiloTest";

std::wstring LogPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L'\\') + 1) + L"service.log";
}

void Print(const cardilo::service::Error& error) {
  if (error) std::printf("%s\n", error->c_str());
}

}  // namespace

int main(int argc, char** argv) {
  namespace svc = cardilo::service;
  std::string command = argc > 1 ? argv[1] : "";
  for (char& c : command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (command == "install") {
    Print(svc::InstallService(kName, "cardilo test service", "[Unit]\n"));
  } else if (command == "uninstall") {
    svc::StopService(kName);
    Print(svc::UninstallService(kName));
  } else if (command == "start") {
    Print(svc::StartService(kName));
  } else if (command == "stop") {
    Print(svc::StopService(kName));
  } else if (svc::IsInteractiveSession()) {
    std::printf("interactive\n");
  } else {
    const std::wstring path = LogPath();
    svc::SetLogWriter([path](std::string_view text) {
      std::ofstream(path.c_str(), std::ios::app) << text << '\n';
    });
    // A file "fail" beside the probe: the service cannot do its work, as when its port is taken.
    const std::wstring fail = path.substr(0, path.find_last_of(L'\\') + 1) + L"fail";
    if (::GetFileAttributesW(fail.c_str()) != INVALID_FILE_ATTRIBUTES) {
      svc::ReportServiceFailed(kName, "no work possible");
      return 1;
    }
    svc::RunSystemService(kName);
  }
  return 0;
}
