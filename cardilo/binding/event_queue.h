#pragma once
// The queue between the library's thread (or the emulation task) and the one stream that reads
// it. Producers never wait: when the queue is full the text is dropped.
//
// The reader is the latest owner: each successful open names one (SetOwner), and from then on a
// stream of an earlier open can neither take a text nor be woken for one. A stream whose replay
// ended on its own may still be connected when the next stream opens; it must not steal that
// stream's messages.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace cardilo::lib {

class EventQueue {
 public:
  using Owner = std::uint64_t;

  explicit EventQueue(std::size_t capacity) : capacity_(capacity) {}

  // Adds the text unless the queue is full; never blocks. Returns whether it was added.
  bool Offer(std::string text);

  // Makes `owner` the only reader and drops the pending wake-up of any earlier one. Texts
  // still queued were produced for an earlier reader (a previous person's results among them):
  // they are dropped, so that a new stream only ever sees what came after its open.
  void SetOwner(Owner owner);

  // Marks the current owner's supply as ended for good (its device was lost) and wakes it.
  // Texts already queued are still taken first; then Ended tells the reader to stop.
  void End(Owner owner);
  bool Ended(Owner owner) const;

  // Takes the oldest text, if any, when `owner` is the current owner.
  std::optional<std::string> TryTake(Owner owner);
  // Takes the oldest text whoever owns the queue (start-up, tests).
  std::optional<std::string> TryTake();

  // Calls `ready` once, as soon as the queue holds a text or has ended (at once if so), if
  // `owner` is the current owner; returns false, and never calls it, if it is not.
  // `ready` runs on the producer's thread: it must only hand the news on, never wait.
  // A new call replaces an earlier one that has not fired.
  bool NotifyWhenReady(Owner owner, std::function<void()> ready);
  // Drops the pending NotifyWhenReady of `owner`, if it is still pending, without calling it.
  void CancelNotify(Owner owner);

  std::size_t Size() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::string> texts_;
  Owner owner_ = 0;
  bool ended_ = false;  // End was called for owner_
  std::function<void()> ready_;  // pending wake-up of owner_, if any
};

}  // namespace cardilo::lib
