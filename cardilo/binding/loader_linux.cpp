// Linux: the measurement library is the shared object "libcardilo.so", found by the loader's
// search (the program's run path: $ORIGIN and $ORIGIN/../lib in the build tree, $ORIGIN/../lib/cardilo
// installed) or named by CARDILO_LIBRARY.
#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cardilo/binding/entry_points.h"
#include "cardilo/binding/loader.h"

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

// The folders the loader searches for a library this program opens, in order: the program's run
// path with $ORIGIN put in (installed: <prefix>/sbin/../lib/cardilo), LD_LIBRARY_PATH, the system's
// folders. Empty if it cannot tell.
std::vector<std::string> SearchFolders() {
  void* self = ::dlopen(nullptr, RTLD_NOW);
  if (!self) return {};
  std::vector<std::string> folders;
  Dl_serinfo size;
  if (::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (::dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && ::dlinfo(self, RTLD_DI_SERINFO, info) == 0)
      for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.push_back(std::filesystem::path(info->dls_serpath[i].dls_name).lexically_normal().string());
  }
  ::dlclose(self);
  return folders;
}

// Where the file is looked for, as the loader itself reports it, and how to name another one.
std::string LoadHint() {
  std::string search = std::string(kLibraryName) + " is looked for in ";
  const std::vector<std::string> folders = SearchFolders();
  if (folders.empty()) {
    search += "the program's run path, LD_LIBRARY_PATH and the system's library folders";
  } else {
    for (std::size_t i = 0; i < folders.size(); ++i) search += (i ? ", " : "") + folders[i];
    search += " (the program's run path, LD_LIBRARY_PATH, the system's folders)";
  }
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
