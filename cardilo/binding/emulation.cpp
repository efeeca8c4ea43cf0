#include "cardilo/binding/emulation.h"

#include <atomic>

namespace cardilo::lib {
namespace {

std::atomic<StartTask> startTask{nullptr};

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

}  // namespace

void SetStartTask(StartTask start) { startTask = start; }

std::optional<std::string_view> NextEmulationLine(std::string_view data, std::size_t& position) {
  for (;;) {
    if (position >= data.size()) return std::nullopt;
    // A last line without its line feed is a complete message all the same (an editor that
    // saves without the final line feed must not lose the results).
    std::size_t end = data.find('\n', position);
    if (end == std::string_view::npos) end = data.size() - 1;
    std::string_view line = data.substr(position, end + 1 - position);
    position = end + 1;
    if (!IsBlank(line)) return line;
  }
}

EmulationRun::EmulationRun(std::string_view data, Offer offer, OnEnd onEnd, std::chrono::milliseconds pause)
    : data_(data), offer_(std::move(offer)), onEnd_(std::move(onEnd)), pause_(pause) {
  StartTask start = startTask.load();
  task_ = start ? start([this] { Replay(); }) : std::thread([this] { Replay(); });
}

EmulationRun::~EmulationRun() { Stop(); }

void EmulationRun::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
}

void EmulationRun::Replay() {
  std::size_t position = 0;
  while (auto line = NextEmulationLine(data_, position)) {
    std::unique_lock lock(mutex_);
    if (stopRequested_) return;
    std::string text(*line);
    if (text.back() != '\n') text.push_back('\n');  // every event has the same shape
    offer_(std::move(text));  // never waits: a full queue drops the line
    if (wake_.wait_for(lock, pause_, [this] { return stopRequested_; })) return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopRequested_) return;
  }
  if (onEnd_) onEnd_();
}

}  // namespace cardilo::lib
