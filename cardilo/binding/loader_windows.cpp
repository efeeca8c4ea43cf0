// Windows: the measurement library is "cardilo.dll", found by the system's search for DLLs
// (the program's folder first) or named by CARDILO_LIBRARY. Its entry points carry no prefix
// and open takes the data callback only.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "cardilo/binding/entry_points.h"
#include "cardilo/binding/loader.h"

namespace cardilo::lib::platform {
namespace {

constexpr char kLibraryName[] = "cardilo.dll";
constexpr const char* kEntryNames[] = {"version",  "open",         "start",    "close",
                                       "set_mode", "set_rr_count", "duration", "set_ecg_data_rate"};
using OpenFn = std::int32_t (*)(TextCallback data);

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

// The folder of cardilo.exe, which the system's DLL search tries first.
std::string ProgramFolder() {
  char buffer[MAX_PATH * 4];
  DWORD n = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return "the program's folder";
  std::string path(buffer, n);
  auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string LoadHint() {
  std::string search = std::string(kLibraryName) + " is looked for in " + ProgramFolder() +
                       ", then in the system folders, the current folder and PATH";
  const char* named = std::getenv("CARDILO_LIBRARY");
  if (named && *named) return "CARDILO_LIBRARY names " + std::string(named) + "; without it " + search;
  return search + "; set CARDILO_LIBRARY to the library's full path to load it from elsewhere";
}

}  // namespace

std::optional<LoadError> Load() {
  const char* overridden = std::getenv("CARDILO_LIBRARY");
  std::string path = overridden && *overridden ? overridden : kLibraryName;
  HMODULE handle = ::LoadLibraryA(path.c_str());
  if (!handle) {
    std::string text = "failed to load " + path + ": " + LastErrorText();  // before anything resets the error
    return LoadError{text, "", LoadHint()};
  }
  EntryPoints bound;
  const auto slots = bound.SlotsInLookupOrder();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    FARPROC symbol = ::GetProcAddress(handle, kEntryNames[i]);
    if (!symbol)
      return LoadError{"failed to find " + std::string(kEntryNames[i]) + " procedure in " + path + ": " + LastErrorText(),
                       kEntryNames[i], ""};
    AssignSymbol(slots[i], symbol);
  }
  entries = bound;
  return std::nullopt;
}

int Open(TextCallback data, TextCallback /*log: the Windows library takes the data callback only*/) {
  return reinterpret_cast<OpenFn>(entries.open)(data);
}

}  // namespace cardilo::lib::platform
