#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace acqlink::log {
namespace {

struct Target {
  DWORD processId;
  char path[kMaxPath + 1];
};

Target gTargets[kMaxTargets] = {};
int gCount = 0;

const Target* CurrentTarget() {
  const DWORD pid = GetCurrentProcessId();
  for (int i = 0; i < gCount; ++i)
    if (gTargets[i].processId == pid) return &gTargets[i];
  return nullptr;
}

void Append(const char* text) {
  const Target* target = CurrentTarget();
  if (target == nullptr) return;
  std::FILE* file = std::fopen(target->path, "a");
  if (file == nullptr) return;
  std::fputs(text, file);
  std::fclose(file);
}

}  // namespace

AttachResult AttachProcess(const char* modulePath) {
  if (gCount >= kMaxTargets) return AttachResult::TableFull;
  const std::size_t length = std::strlen(modulePath);
  if (length < 10 || strcasecmp(modulePath + length - 4, ".dll") != 0) return AttachResult::BadModulePath;

  char path[kMaxPath + 1];
  const int written = std::snprintf(path, sizeof path, "%.*s_%d.log", static_cast<int>(length - 4),
                                    modulePath, gCount);
  if (written < 0 || written > kMaxPath) return AttachResult::BadModulePath;

  Target& target = gTargets[gCount];
  target.processId = GetCurrentProcessId();
  std::memcpy(target.path, path, sizeof path);
  ++gCount;
  if (std::FILE* file = std::fopen(target.path, "w")) std::fclose(file);
  return AttachResult::Added;
}

int DetachProcess() {
  const DWORD pid = GetCurrentProcessId();
  for (int i = 0; i < gCount; ++i) {
    if (gTargets[i].processId != pid) continue;
    std::memmove(&gTargets[i], &gTargets[i + 1], sizeof(Target) * (gCount - i - 1));
    --gCount;
    break;
  }
  return gCount;
}

void Line(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Append(text);
}

void StampedLine(const char* event) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  Line("Driver entry: %s, date: %02d-%02d-%04d, time: %02d:%02d:%02d\n", event, now.wDay, now.wMonth,
       now.wYear, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace acqlink::log
