/*
 * One mutex guards the queued texts, the current owner, its ended flag and one pending wake-up.
 * Producers call Offer and End; the owner's reader polls TryTake and registers NotifyWhenReady,
 * which fires once and clears.
 */
#include "cardilo/binding/event_queue.h"

namespace cardilo::lib {

bool EventQueue::Offer(std::string text) {
  std::function<void()> ready;
  {
    std::lock_guard lock(mutex_);
    // When full, the text is refused and any pending wake-up stays armed.
    if (texts_.size() >= capacity_) return false;
    texts_.push_back(std::move(text));
    // Taking the callback out under the lock makes it fire at most once; it runs after the lock is
    // released, so it may call back into the queue.
    ready.swap(ready_);
  }
  if (ready) ready();
  return true;
}

void EventQueue::SetOwner(Owner owner) {
  std::function<void()> dropped;  // destroyed after the lock is released
  std::deque<std::string> stale;
  std::lock_guard lock(mutex_);
  // Naming the same owner again keeps its texts and ended flag.
  if (owner_ == owner) return;
  owner_ = owner;
  ended_ = false;
  stale.swap(texts_);
  dropped.swap(ready_);
}

void EventQueue::End(Owner owner) {
  std::function<void()> ready;
  {
    std::lock_guard lock(mutex_);
    if (owner != owner_) return;
    ended_ = true;
    ready.swap(ready_);
  }
  if (ready) ready();
}

bool EventQueue::Ended(Owner owner) const {
  std::lock_guard lock(mutex_);
  return owner == owner_ && ended_;
}

std::optional<std::string> EventQueue::TryTake(Owner owner) {
  std::lock_guard lock(mutex_);
  if (owner != owner_ || texts_.empty()) return std::nullopt;
  std::string text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

std::optional<std::string> EventQueue::TryTake() {
  std::lock_guard lock(mutex_);
  if (texts_.empty()) return std::nullopt;
  std::string text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

bool EventQueue::NotifyWhenReady(Owner owner, std::function<void()> ready) {
  std::function<void()> replaced;
  {
    std::lock_guard lock(mutex_);
    if (owner != owner_) return false;
    replaced.swap(ready_);
    // With nothing to take and no end, it waits; otherwise the new callback runs at once below,
    // outside the lock.
    if (texts_.empty() && !ended_) {
      ready_ = std::move(ready);
      return true;
    }
  }
  ready();
  return true;
}

void EventQueue::CancelNotify(Owner owner) {
  std::function<void()> dropped;
  std::lock_guard lock(mutex_);
  if (owner != owner_) return;
  dropped.swap(ready_);
}

std::size_t EventQueue::Size() const {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

}  // namespace cardilo::lib
