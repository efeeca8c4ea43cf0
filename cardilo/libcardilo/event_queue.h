#pragma once
// The queue between the library's callback thread (or the emulation task) and the one stream
// that reads it. Producers never wait: when the queue is full the text is dropped.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace cardilo::lib {

class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity) : capacity_(capacity) {}

  // Adds the text unless the queue is full; never blocks. Returns whether it was added.
  bool Offer(std::string text);

  // Takes the oldest text, if any.
  std::optional<std::string> TryTake();

  // Calls `ready` once, as soon as the queue holds a text (at once if it already does).
  // `ready` runs on the producer's thread: it must only hand the news on, never wait.
  // One consumer at a time; a new call replaces an earlier one that has not fired.
  void NotifyWhenReady(const void* owner, std::function<void()> ready);
  // Drops the pending NotifyWhenReady of `owner`, if it is still pending, without calling it.
  void CancelNotify(const void* owner);

  std::size_t Size() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::string> texts_;
  std::function<void()> ready_;
  const void* readyOwner_ = nullptr;
};

}  // namespace cardilo::lib
