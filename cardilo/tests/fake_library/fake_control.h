/*
 * Opens the scripted fake library by path with dlopen and binds its four fake_* control functions
 * by name, throwing runtime_error when the file or any one of them is missing. Tests use it to
 * script and read the same fake state the service's library calls act on: Reset clears the record
 * and sets open's result, Calls reads the record, Emit pushes a message through the data callback,
 * and WaitCloses blocks until enough closes have happened.
 */
#pragma once
// The scripted fake library's control functions, reached through dlsym on the loaded file.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace cardilo::test {

class FakeLibrary {
 public:
  explicit FakeLibrary(const std::string& path) {
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(::dlerror());
    reset_ = Bind<void (*)(int)>("fake_reset");
    calls_ = Bind<int (*)(char*, int)>("fake_calls");
    emit_ = Bind<int (*)(const char*, int)>("fake_emit");
    waitCloses_ = Bind<int (*)(int, int)>("fake_wait_closes");
  }

  void Reset(int openResult = 0) { reset_(openResult); }
  // fake_calls returns the record's full length even when it is longer than the buffer, so the
  // resize keeps at most 4095 bytes and a longer record comes back cut short.
  std::string Calls() {
    std::string buffer(4096, '\0');
    int n = calls_(buffer.data(), static_cast<int>(buffer.size()));
    buffer.resize(std::min<std::size_t>(static_cast<std::size_t>(n), buffer.size() - 1));
    return buffer;
  }
  // The size is passed explicitly so that text holding a NUL reaches the callback whole; the
  // result is false when the fake has no data callback, as after close.
  bool Emit(const std::string& text) { return emit_(text.data(), static_cast<int>(text.size())) != 0; }
  int WaitCloses(int count, int timeoutMs) { return waitCloses_(count, timeoutMs); }

 private:
  template <typename Fn>
  Fn Bind(const char* name) {
    void* symbol = ::dlsym(handle_, name);
    if (!symbol) throw std::runtime_error(std::string("missing ") + name);
    return reinterpret_cast<Fn>(symbol);
  }

  void* handle_;
  void (*reset_)(int);
  int (*calls_)(char*, int);
  int (*emit_)(const char*, int);
  int (*waitCloses_)(int, int);
};

}  // namespace cardilo::test
