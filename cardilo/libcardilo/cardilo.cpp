// Linux: the measurement library is the shared object "libcardilo.so", found by the loader's
// search (the program's run path holds $ORIGIN and $ORIGIN/../lib) or named by CARDILO_LIBRARY.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>

#include "cardilo/libcardilo/library_api.h"

namespace cardilo::lib::platform {
namespace {

constexpr char kLibraryName[] = "libcardilo.so";

using VersionFn = const char* (*)();
using OpenFn = std::int32_t (*)(TextCallback data, TextCallback devlog);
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

std::string LibraryPath() {
  if (const char* path = std::getenv("CARDILO_LIBRARY"); path && *path) return path;
  return kLibraryName;
}

template <typename Fn>
void* Slot(Fn& target) {
  return &target;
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
  // Looked up in this order; the first one missing stops the binding.
  const std::pair<const char*, void*> order[] = {
      {"cardilo_version", Slot(bound.version)},
      {"cardilo_open", Slot(bound.open)},
      {"cardilo_start", Slot(bound.start)},
      {"cardilo_close", Slot(bound.close)},
      {"cardilo_set_mode", Slot(bound.setMode)},
      {"cardilo_set_rr_count", Slot(bound.setCount)},
      {"cardilo_duration", Slot(bound.setDuration)},
      {"cardilo_set_ecg_data_rate", Slot(bound.setECGDataRate)},
  };
  for (const auto& [name, slot] : order) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol) return LoadError{"entry point " + std::string(name) + " not found in " + path, name};
    std::memcpy(slot, &symbol, sizeof symbol);  // a data pointer becomes the function pointer it names
  }
  entries = bound;
  return std::nullopt;
}

const char* Version() { return entries.version(); }
int Open(TextCallback data, TextCallback log) { return entries.open(data, log); }
void Start() { entries.start(); }
void Close() { entries.close(); }
void SetMode(std::int32_t mode) { entries.setMode(mode); }
void SetCount(std::int32_t count) { entries.setCount(count); }
void SetDuration(std::int32_t seconds) { entries.setDuration(seconds); }
void SetECGDataRate(std::int32_t rate) { entries.setECGDataRate(rate); }

}  // namespace cardilo::lib::platform
