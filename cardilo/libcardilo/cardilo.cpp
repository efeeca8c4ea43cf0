// Linux: the measurement library is the shared object "libcardilo.so", found by the loader's
// search (the program's run path holds $ORIGIN and $ORIGIN/../lib) or named by CARDILO_LIBRARY.
#include <dlfcn.h>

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

}  // namespace

std::optional<LoadError> Load() {
  std::string path = LibraryPath();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    return LoadError{error ? error : "can't load " + path, ""};
  }
  EntryPoints bound;
  const auto slots = bound.SlotsInLookupOrder();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    void* symbol = ::dlsym(handle, kEntryNames[i]);
    if (!symbol) return LoadError{"entry point " + std::string(kEntryNames[i]) + " not found in " + path, kEntryNames[i]};
    AssignSymbol(slots[i], symbol);
  }
  entries = bound;
  return std::nullopt;
}

int Open(TextCallback data, TextCallback log) { return reinterpret_cast<OpenFn>(entries.open)(data, log); }

}  // namespace cardilo::lib::platform
