// Loads cardilo.dll from the folder given as the first argument and calls its open entry point;
// the exit status is open's result (100: the library cannot be loaded at all). A second argument:
//   hidden        first move to a window station of its own that is never shown, as a Windows
//                 service runs;
//   report=PATH   also write the result to PATH (for a run by the service manager, whose exit
//                 status nobody reads);
//   hold=MS[,FAULTS]  after a successful open give the simulated bridge 0 these faults, keep the
//                 device open for MS milliseconds, then close it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "usbsim_control.h"

namespace {
void IgnoreMessage(const char*, std::int32_t) {}

int Finish(const char* report, int result) {
  if (report != nullptr)
    if (std::FILE* file = std::fopen(report, "w")) {
      std::fprintf(file, "%d\n", result);
      std::fclose(file);
    }
  return result;
}
}  // namespace

int main(int argc, char** argv) {
  const char* report = nullptr;
  const char* hold = nullptr;
  if (argc == 3 && std::strncmp(argv[2], "report=", 7) == 0) {
    report = argv[2] + 7;
  } else if (argc == 3 && std::strncmp(argv[2], "hold=", 5) == 0) {
    hold = argv[2] + 5;
  } else if (argc == 3 && std::strcmp(argv[2], "hidden") == 0) {
    HWINSTA station = CreateWindowStationA("cardilo_probe_hidden", 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr || !SetProcessWindowStation(station)) return 103;
  } else if (argc != 2) {
    return 101;
  }
  // Through the wide call, which also takes a folder longer than the ANSI calls' MAX_PATH.
  const std::string path = std::string(argv[1]) + "\\cardilo.dll";
  std::wstring wide(path.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), static_cast<int>(wide.size()))));
  HMODULE library = LoadLibraryW(wide.c_str());
  if (library == nullptr) return Finish(report, 100);
  using OpenFn = std::int32_t (*)(void (*)(const char*, std::int32_t));
  auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "open")));
  if (open == nullptr) return Finish(report, 102);
  const std::int32_t result = open(&IgnoreMessage);
  if (hold != nullptr && result == 0) {
    char* faults = nullptr;
    const DWORD ms = std::strtoul(hold, &faults, 10);
    if (*faults == ',') {
      auto setFaults = reinterpret_cast<usbsim::SetFaultsFn>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleA("SiUSBXp.dll"), usbsim::kSetFaultsName)));
      if (setFaults == nullptr || setFaults(0, faults + 1) != 0) return 104;
    }
    Sleep(ms);
    auto close = reinterpret_cast<std::int32_t (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(library, "close")));
    if (close == nullptr) return 102;
    close();
  }
  FreeLibrary(library);
  return Finish(report, result);
}
