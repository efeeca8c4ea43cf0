// Linux: the measurement library is the shared object "libcardilo.so", found by the loader's
// search (the program's run path holds $ORIGIN and $ORIGIN/../lib) or named by CARDILO_LIBRARY.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cardilo/libcardilo/entry_points.h"
#include "cardilo/libcardilo/library_api.h"

namespace cardilo::lib::platform {
namespace {

constexpr char kLibraryName[] = "libcardilo.so";
// Looked up in this order; the first one missing stops the binding.
constexpr const char* kEntryNames[] = {"cardilo_version",  "cardilo_open",         "cardilo_start",
                                       "cardilo_close",    "cardilo_set_mode",     "cardilo_set_rr_count",
                                       "cardilo_duration", "cardilo_set_ecg_data_rate"};
using OpenFn = std::int32_t (*)(TextCallback data, TextCallback devlog);

std::string LibraryPath() {
  if (const char* path = std::getenv("CARDILO_LIBRARY"); path && *path) return path;
  return kLibraryName;
}

// The program's folder, as the loader's $ORIGIN sees it.
std::string ProgramFolder() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "the program's folder";
  std::string path(buffer, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Where the file is looked for (the program's run path, then the system's search), and how to
// name another one.
std::string LoadHint() {
  std::string folder = ProgramFolder();
  std::string search = std::string(kLibraryName) + " is looked for in " + folder + ", in " + folder +
                       "/../lib, then in LD_LIBRARY_PATH and the system's library folders";
  const char* named = std::getenv("CARDILO_LIBRARY");
  if (named && *named) return "CARDILO_LIBRARY names " + std::string(named) + "; without it " + search;
  return search + "; set CARDILO_LIBRARY to the library's full path to load it from elsewhere";
}

}  // namespace

std::optional<LoadError> Load() {
  std::string path = LibraryPath();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    return LoadError{error ? error : "can't load " + path, "", LoadHint()};
  }
  EntryPoints bound;
  const auto slots = bound.SlotsInLookupOrder();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    void* symbol = ::dlsym(handle, kEntryNames[i]);
    if (!symbol) return LoadError{"entry point " + std::string(kEntryNames[i]) + " not found in " + path, kEntryNames[i], ""};
    AssignSymbol(slots[i], symbol);
  }
  entries = bound;
  return std::nullopt;
}

int Open(TextCallback data, TextCallback log) { return reinterpret_cast<OpenFn>(entries.open)(data, log); }

}  // namespace cardilo::lib::platform
