#pragma once
// TDataReader: the reader task of the Windows library. While its stop flag is clear it waits on
// the pacing event for 50 ms: a time-out runs one pipeline batch, a signalled event (once, right
// after each open) skips the pass. A batch that ends the measurement, or finds the device gone,
// also ends the task.
#include <windows.h>

#include <atomic>

namespace cardilo::windowslib {

class TDataReader {
 public:
  // `batch` runs one batch and returns true when the task is to end after it.
  using BatchFn = bool (*)();

  TDataReader(HANDLE pacingEvent, BatchFn batch);
  ~TDataReader();
  TDataReader(const TDataReader&) = delete;
  TDataReader& operator=(const TDataReader&) = delete;

  // Starts the task if its stop flag is set; a task that ended itself is waited for first.
  // False when the system gave no thread (the task does not run).
  bool Resume();
  // Sets the stop flag and waits until the task has exited, then releases its handle.
  void Suspend();
  // As Suspend, for the library's unloading, where the loader lock is held: waits until the task
  // has left its loop (bounded), not for the thread's exit, which needs that lock.
  void SuspendAtUnload();
  bool stopped() const { return stop_.load(); }

  HANDLE hThread = nullptr;
  DWORD dwThreadId = 0;

 private:
  static DWORD WINAPI Run(void* self);
  void Loop();
  bool Create();
  void Destroy();

  HANDLE pacing_;
  HANDLE loopEnded_;  // manual reset: signalled while no loop runs
  BatchFn batch_;
  std::atomic<bool> stop_{true};  // true: not running
};

}  // namespace cardilo::windowslib
