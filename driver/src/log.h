#pragma once
// LogTargets and the driver's log file: one entry per process (process id, file path). Every line
// is appended to the calling process's file, which is opened, written and closed for each line;
// without a matching entry, or when the file cannot be opened, the line is dropped.
#include <windows.h>

namespace acqlink::log {

inline constexpr int kMaxTargets = 4;
inline constexpr int kMaxPath = 255;

enum class AttachResult { Added, TableFull, BadModulePath };

// Adds an entry for the current process with the log path made from the library's own file path
// (".dll" replaced by "_<index>.log"); creates or truncates the file.
AttachResult AttachProcess(const char* modulePath);
// Removes the current process's entry; later entries move up. Returns how many entries remain.
int DetachProcess();

// printf-style line, written as is (the format carries its own "\n").
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "date: dd-mm-yyyy, time: hh:mm:ss" fields for the attach and detach lines.
void StampedLine(const char* event);

}  // namespace acqlink::log
