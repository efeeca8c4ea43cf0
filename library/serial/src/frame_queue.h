// The ring of decoded frames between the receive step (writer) and kx20m_read (reader).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "cardilo/serial/kx20m.h"

namespace cardilo::serial {

class FrameQueue {
 public:
  static constexpr std::uint32_t kCapacity = 2000;  // about two seconds at 960 frames per second

  // Empties the queue and zeroes its counters (at each start).
  void reset();

  // Adds a frame. When the queue is full the oldest waiting frame gives way, so the reader keeps
  // receiving frames in order, and the loss is counted.
  void push(const DATAFRAME& frame);

  // Copies the oldest waiting frame into `out` and removes it; false when none is waiting.
  // Every call counts as a read call.
  bool pop(DATAFRAME& out);

  struct Statistics {
    std::uint32_t readCalls;
    std::uint32_t framesRead;
    std::uint32_t framesLost;
    std::uint32_t waiting;
  };
  Statistics statistics() const;

 private:
  mutable std::mutex queueLock_;
  std::array<DATAFRAME, kCapacity> slots_{};
  std::uint32_t head_ = 0;  // next slot to write
  std::uint32_t tail_ = 0;  // next slot to read
  std::uint32_t count_ = 0;
  std::uint32_t readCalls_ = 0;
  std::uint32_t framesRead_ = 0;
  std::uint32_t framesLost_ = 0;
};

}  // namespace cardilo::serial
