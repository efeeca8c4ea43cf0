// A scripted stand-in for the measurement library: the eight entry points the service binds,
// plus fake_* control functions that tests reach through dlsym on the same loaded file.
// Every call is recorded; open's result is scriptable; fake_emit delivers a message through the
// data callback the service handed to open.
// When the library runs inside the service program, where no test can call fake_reset,
// FAKE_OPEN_RESULTS="2,1" scripts the results of the first opens; later opens succeed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using TextCallback = void (*)(const char*, std::int32_t);

struct Fake {
  std::mutex mutex;
  std::condition_variable changed;
  std::string calls;  // "open;set_mode 1;..."
  int openResult = 0;
  std::deque<int> scriptedOpens;  // results of the next opens, before openResult applies
  int closeCount = 0;
  TextCallback data = nullptr;
  TextCallback devlog = nullptr;
};

Fake* NewFake() {
  auto* fake = new Fake;
  if (const char* script = std::getenv("FAKE_OPEN_RESULTS")) {
    for (const char* p = script; *p;) {
      char* end = nullptr;
      long value = std::strtol(p, &end, 10);
      if (end == p) break;
      fake->scriptedOpens.push_back(static_cast<int>(value));
      p = *end == ',' ? end + 1 : end;
    }
  }
  return fake;
}

Fake& State() {
  static Fake* fake = NewFake();
  return *fake;
}

void Record(const std::string& call) {
  Fake& f = State();
  std::lock_guard lock(f.mutex);
  f.calls += call;
  f.calls += ';';
  f.changed.notify_all();
}

}  // namespace

FAKE_EXPORT const char* cardilo_version() { return "9.9-fake"; }

FAKE_EXPORT std::int32_t cardilo_open(TextCallback data, TextCallback devlog) {
  Fake& f = State();
  int result;
  {
    std::lock_guard lock(f.mutex);
    result = f.openResult;
    if (!f.scriptedOpens.empty()) {
      result = f.scriptedOpens.front();
      f.scriptedOpens.pop_front();
    }
    if (result == 0) {
      f.data = data;
      f.devlog = devlog;
    }
  }
  Record("open");
  return result;
}

FAKE_EXPORT std::int32_t cardilo_close() {
  Fake& f = State();
  {
    std::lock_guard lock(f.mutex);
    f.data = nullptr;
    ++f.closeCount;
  }
  Record("close");
  return 0;
}

#ifndef FAKE_WITHOUT_START
FAKE_EXPORT std::int32_t cardilo_start() {
  Record("start");
  return 0;
}
#endif

FAKE_EXPORT void cardilo_set_mode(std::int32_t mode) { Record("set_mode " + std::to_string(mode)); }
FAKE_EXPORT std::int32_t cardilo_set_rr_count(std::int32_t count) {
  Record("set_rr_count " + std::to_string(count));
  return count;
}
FAKE_EXPORT std::int32_t cardilo_duration(std::int32_t seconds) {
  Record("duration " + std::to_string(seconds));
  return seconds;
}
FAKE_EXPORT std::int32_t cardilo_set_ecg_data_rate(std::int32_t rate) {
  Record("set_ecg_data_rate " + std::to_string(rate));
  return rate;
}

// ---- control ----

FAKE_EXPORT void fake_reset(int openResult) {
  Fake& f = State();
  std::lock_guard lock(f.mutex);
  f.calls.clear();
  f.openResult = openResult;
  f.scriptedOpens.clear();
  f.closeCount = 0;
}

// Copies the recorded calls; returns their full length.
FAKE_EXPORT int fake_calls(char* buffer, int size) {
  Fake& f = State();
  std::lock_guard lock(f.mutex);
  if (size > 0) {
    std::size_t n = std::min(f.calls.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, f.calls.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(f.calls.size());
}

// Delivers `length` bytes of `text` (which may hold a NUL) through the data callback; 0 if closed.
FAKE_EXPORT int fake_emit(const char* text, int length) {
  Fake& f = State();
  TextCallback data;
  {
    std::lock_guard lock(f.mutex);
    data = f.data;
  }
  if (!data) return 0;
  std::string copy(text, static_cast<std::size_t>(length));  // owned by the library during the call
  data(copy.c_str(), length);
  return 1;
}

// Waits until close has been called `count` times in all; returns the count reached.
FAKE_EXPORT int fake_wait_closes(int count, int timeoutMs) {
  Fake& f = State();
  std::unique_lock lock(f.mutex);
  f.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return f.closeCount >= count; });
  return f.closeCount;
}
