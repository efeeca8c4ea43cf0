// Loads cardilo.dll from the folder given as the first argument and calls its open entry point;
// the exit status is open's result (100: the library cannot be loaded at all). With "hidden" as
// the second argument the probe first moves to a window station of its own that is never shown,
// as a Windows service runs.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {
void IgnoreMessage(const char*, std::int32_t) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "hidden") == 0)) return 101;
  if (argc == 3) {
    HWINSTA station = CreateWindowStationA("cardilo_probe_hidden", 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr || !SetProcessWindowStation(station)) return 103;
  }
  // Through the wide call, which also takes a folder longer than the ANSI calls' MAX_PATH.
  const std::string path = std::string(argv[1]) + "\\cardilo.dll";
  std::wstring wide(path.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), static_cast<int>(wide.size()))));
  HMODULE library = LoadLibraryW(wide.c_str());
  if (library == nullptr) return 100;
  using OpenFn = std::int32_t (*)(void (*)(const char*, std::int32_t));
  auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "open")));
  if (open == nullptr) return 102;
  const std::int32_t result = open(&IgnoreMessage);
  FreeLibrary(library);
  return result;
}
