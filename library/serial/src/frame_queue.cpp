#include "frame_queue.h"

namespace cardilo::serial {

void FrameQueue::reset() {
  std::lock_guard lock(queueLock_);
  head_ = tail_ = count_ = 0;
  readCalls_ = framesRead_ = framesLost_ = 0;
}

void FrameQueue::push(const DATAFRAME& frame) {
  std::lock_guard lock(queueLock_);
  slots_[head_] = frame;
  head_ = (head_ + 1) % kCapacity;
  if (count_ < kCapacity) {
    ++count_;
  } else {
    tail_ = head_;
    ++framesLost_;
  }
}

bool FrameQueue::pop(DATAFRAME& out) {
  std::lock_guard lock(queueLock_);
  ++readCalls_;
  if (count_ == 0) return false;
  out = slots_[tail_];
  tail_ = (tail_ + 1) % kCapacity;
  --count_;
  ++framesRead_;
  return true;
}

FrameQueue::Statistics FrameQueue::statistics() const {
  std::lock_guard lock(queueLock_);
  return {readCalls_, framesRead_, framesLost_, count_};
}

}  // namespace cardilo::serial
