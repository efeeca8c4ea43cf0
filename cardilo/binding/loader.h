#pragma once
// The platform's half of the binding: where the library file comes from and how its entry points
// are named and called. loader_linux.cpp holds the Linux loader, loader_windows.cpp the Windows one.
#include <cstdint>
#include <optional>

#include "cardilo/binding/binding.h"

namespace cardilo::lib::platform {

using TextCallback = void (*)(const char* text, std::int32_t length);

// Loads the library and resolves every entry point, in the fixed order.
std::optional<LoadError> Load();

const char* Version();
int Open(TextCallback data, TextCallback log);
void Start();
void Close();
void SetMode(std::int32_t mode);
void SetCount(std::int32_t count);
void SetDuration(std::int32_t seconds);
void SetECGDataRate(std::int32_t rate);

}  // namespace cardilo::lib::platform
