#pragma once
// Replays a recorded file of ResultMessages, one line per 100 ms, in place of a device.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace cardilo::lib {

// The next line of emulation data at or after `position`, with its line feed; blank lines are
// skipped. Text after the last line feed is a line too (returned without a line feed; the replay
// adds one). None when no line is left.
// `position` moves past the line returned (or past the blank lines skipped).
std::optional<std::string_view> NextEmulationLine(std::string_view data, std::size_t& position);

// Starts the task of a run. A test puts in one that throws, as the system's thread creation does
// when it is out of threads or memory.
using StartTask = std::thread (*)(std::function<void()> body);
void SetStartTask(StartTask start);  // null: std::thread

// One run over the emulation data, on a task of its own. Every Open starts a fresh run, so a
// stop request can only ever reach the run it was meant for.
class EmulationRun {
 public:
  using Offer = std::function<void(std::string)>;
  using OnEnd = std::function<void()>;

  // `data` must outlive the run. `onEnd` runs on the task when the data is used up (not on Stop).
  // Throws what starting the task throws; nothing runs then.
  EmulationRun(std::string_view data, Offer offer, OnEnd onEnd,
               std::chrono::milliseconds pause = std::chrono::milliseconds(100));
  ~EmulationRun();  // stops and joins
  EmulationRun(const EmulationRun&) = delete;
  EmulationRun& operator=(const EmulationRun&) = delete;

  // Asks the run to end and waits until it has; no line is offered after this returns.
  // Prompt also when the run has already ended or is ending.
  void Stop();

 private:
  void Replay();

  std::string_view data_;
  Offer offer_;
  OnEnd onEnd_;
  std::chrono::milliseconds pause_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;
  std::thread task_;
};

}  // namespace cardilo::lib
