#include "data_reader.h"

namespace cardilo::windowslib {
namespace {
constexpr DWORD kBatchPeriodMs = 50;
constexpr DWORD kUnloadWaitMs = 2000;  // a batch with its callbacks ends well within this
constexpr DWORD kLeaveCodeWaitMs = 100;
}  // namespace

TDataReader::TDataReader(HANDLE pacingEvent, BatchFn batch)
    : pacing_(pacingEvent), loopEnded_(CreateEventA(nullptr, TRUE, TRUE, nullptr)), batch_(batch) {}

TDataReader::~TDataReader() {
  if (loopEnded_ != nullptr) CloseHandle(loopEnded_);
}

bool TDataReader::Resume() {
  if (!stop_.load()) return true;
  Destroy();  // a task that ended itself after a results message: make sure it has exited
  stop_.store(false);
  return Create();
}

void TDataReader::Suspend() {
  stop_.store(true);
  // Called from a data callback on the task itself: waiting would never end; the task stops
  // after this batch and its handle is released by the next Resume.
  if (hThread != nullptr && GetCurrentThreadId() == dwThreadId) return;
  Destroy();
}

void TDataReader::SuspendAtUnload() {
  stop_.store(true);
  if (hThread == nullptr) return;
  WaitForSingleObject(loopEnded_, kUnloadWaitMs);
  // The task is on its last instructions in this module; a thread that already ended (as at
  // process exit) signals its handle at once.
  WaitForSingleObject(hThread, kLeaveCodeWaitMs);
  CloseHandle(hThread);
  hThread = nullptr;
  dwThreadId = 0;
}

bool TDataReader::Create() {
  ResetEvent(loopEnded_);
  hThread = CreateThread(nullptr, 0, &TDataReader::Run, this, 0, &dwThreadId);
  if (hThread == nullptr) {
    stop_.store(true);
    SetEvent(loopEnded_);
    return false;
  }
  SetThreadPriority(hThread, THREAD_PRIORITY_NORMAL);
  return true;
}

void TDataReader::Destroy() {
  if (hThread == nullptr) return;
  WaitForSingleObject(hThread, INFINITE);
  CloseHandle(hThread);
  hThread = nullptr;
  dwThreadId = 0;
}

DWORD WINAPI TDataReader::Run(void* self) {
  static_cast<TDataReader*>(self)->Loop();
  return 0;
}

void TDataReader::Loop() {
  while (!stop_.load()) {
    if (WaitForSingleObject(pacing_, kBatchPeriodMs) != WAIT_TIMEOUT) continue;  // the pass after an open
    try {
      if (batch_()) stop_.store(true);
    } catch (...) {
      // The rest of this batch is dropped; the next pass goes on.
    }
  }
  SetEvent(loopEnded_);
}

}  // namespace cardilo::windowslib
