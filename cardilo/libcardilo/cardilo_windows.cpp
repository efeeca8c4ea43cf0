// Windows: the measurement library is "cardilo.dll", found by the system's search for DLLs
// (the program's folder first) or named by CARDILO_LIBRARY. Its entry points carry no prefix
// and open takes the data callback only.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "cardilo/libcardilo/library_api.h"

namespace cardilo::lib::platform {
namespace {

constexpr char kLibraryName[] = "cardilo.dll";

using VersionFn = const char* (*)();
using OpenFn = std::int32_t (*)(TextCallback data);
using VoidFn = std::int32_t (*)();
using IntFn = std::int32_t (*)(std::int32_t);

struct EntryPoints {
  VersionFn version = nullptr;
  OpenFn open = nullptr;
  VoidFn start = nullptr;
  VoidFn close = nullptr;
  IntFn setMode = nullptr;
  IntFn setCount = nullptr;
  IntFn setDuration = nullptr;
  IntFn setECGDataRate = nullptr;
};

EntryPoints entries;

std::string LastErrorText() {
  DWORD code = ::GetLastError();
  char* text = nullptr;
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n ? std::string(text, n) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

template <typename Fn>
void* Slot(Fn& target) {
  return &target;
}

}  // namespace

std::optional<LoadError> Load() {
  const char* overridden = std::getenv("CARDILO_LIBRARY");
  std::string path = overridden && *overridden ? overridden : kLibraryName;
  HMODULE handle = ::LoadLibraryA(path.c_str());
  if (!handle) return LoadError{"failed to load " + path + ": " + LastErrorText(), ""};
  EntryPoints bound;
  const std::pair<const char*, void*> order[] = {
      {"version", Slot(bound.version)},   {"open", Slot(bound.open)},
      {"start", Slot(bound.start)},       {"close", Slot(bound.close)},
      {"set_mode", Slot(bound.setMode)},  {"set_rr_count", Slot(bound.setCount)},
      {"duration", Slot(bound.setDuration)}, {"set_ecg_data_rate", Slot(bound.setECGDataRate)},
  };
  for (const auto& [name, slot] : order) {
    FARPROC symbol = ::GetProcAddress(handle, name);
    if (!symbol)
      return LoadError{"failed to find " + std::string(name) + " procedure in " + path + ": " + LastErrorText(), name};
    std::memcpy(slot, &symbol, sizeof symbol);
  }
  entries = bound;
  return std::nullopt;
}

const char* Version() { return entries.version(); }
int Open(TextCallback data, TextCallback /*log: the Windows library takes the data callback only*/) {
  return entries.open(data);
}
void Start() { entries.start(); }
void Close() { entries.close(); }
void SetMode(std::int32_t mode) { entries.setMode(mode); }
void SetCount(std::int32_t count) { entries.setCount(count); }
void SetDuration(std::int32_t seconds) { entries.setDuration(seconds); }
void SetECGDataRate(std::int32_t rate) { entries.setECGDataRate(rate); }

}  // namespace cardilo::lib::platform
