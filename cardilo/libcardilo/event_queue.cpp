#include "cardilo/libcardilo/event_queue.h"

namespace cardilo::lib {

bool EventQueue::Offer(std::string text) {
  std::function<void()> ready;
  {
    std::lock_guard lock(mutex_);
    if (texts_.size() >= capacity_) return false;
    texts_.push_back(std::move(text));
    ready.swap(ready_);
    readyOwner_ = nullptr;
  }
  if (ready) ready();
  return true;
}

std::optional<std::string> EventQueue::TryTake() {
  std::lock_guard lock(mutex_);
  if (texts_.empty()) return std::nullopt;
  std::string text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

void EventQueue::NotifyWhenReady(const void* owner, std::function<void()> ready) {
  std::function<void()> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced.swap(ready_);
    readyOwner_ = nullptr;
    if (texts_.empty()) {
      ready_ = std::move(ready);
      readyOwner_ = owner;
      return;
    }
  }
  ready();
}

void EventQueue::CancelNotify(const void* owner) {
  std::function<void()> dropped;  // destroyed after the lock is released
  std::lock_guard lock(mutex_);
  if (readyOwner_ != owner) return;
  dropped.swap(ready_);
  readyOwner_ = nullptr;
}

std::size_t EventQueue::Size() const {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

}  // namespace cardilo::lib
