#pragma once
// The library's entry points once a platform's loader has bound them. The loaders differ in the
// file, the names and the open call; the other calls are made the same way on both platforms
// (entry_points.cpp).
#include <array>
#include <cstdint>
#include <cstring>

namespace cardilo::lib::platform {

struct EntryPoints {
  // Each entry point is called through its true type: a call through another function type is
  // undefined, whatever the calling convention happens to forgive.
  using VersionFn = const char* (*)();
  using VoidFn = std::int32_t (*)();
  using IntFn = std::int32_t (*)(std::int32_t);
  using SetModeFn = void (*)(std::int32_t);  // the only setting that returns nothing
  using AnyFn = void (*)();  // open: each platform casts it back to its own signature

  VersionFn version = nullptr;
  AnyFn open = nullptr;
  VoidFn start = nullptr;
  VoidFn close = nullptr;
  SetModeFn setMode = nullptr;
  IntFn setCount = nullptr;
  IntFn setDuration = nullptr;
  IntFn setECGDataRate = nullptr;

  // The members in the order the loaders look the names up.
  std::array<void*, 8> SlotsInLookupOrder() {
    return {&version, &open, &start, &close, &setMode, &setCount, &setDuration, &setECGDataRate};
  }
};

// A symbol the loader found becomes the function pointer it names.
template <typename Symbol>
void AssignSymbol(void* slot, Symbol symbol) {
  static_assert(sizeof symbol == sizeof(EntryPoints::AnyFn));
  std::memcpy(slot, &symbol, sizeof symbol);
}

// Set by Load() once every entry point is found.
extern EntryPoints entries;

}  // namespace cardilo::lib::platform
