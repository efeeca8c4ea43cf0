#include "device_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace cardilo::serial {
namespace {

std::atomic<LogFn> g_logfn{nullptr};
constexpr int kLogBufferSize = 255;

}  // namespace

void setLogFunction(LogFn fn) { g_logfn.store(fn); }

void logMsg(const char* format, ...) {
  LogFn fn = g_logfn.load();
  if (fn == nullptr) return;
  char text[kLogBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  try {
    fn(text);
  } catch (...) {
  }
}

}  // namespace cardilo::serial
