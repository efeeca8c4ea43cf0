// Loads cardilo.dll from the folder given as the argument and calls its open entry point; the
// exit status is open's result (or 100 when the library cannot be loaded at all).
#include <windows.h>

#include <cstdint>
#include <string>

namespace {
void IgnoreMessage(const char*, std::int32_t) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 101;
  HMODULE library = LoadLibraryA((std::string(argv[1]) + "\\cardilo.dll").c_str());
  if (library == nullptr) return 100;
  using OpenFn = std::int32_t (*)(void (*)(const char*, std::int32_t));
  auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "open")));
  if (open == nullptr) return 102;
  const std::int32_t result = open(&IgnoreMessage);
  FreeLibrary(library);
  return result;
}
