#pragma once
// Incremental frame extraction: feed received bytes in any pieces, get every frame that checks.
//
// Frames have no sync byte; their boundaries are found by the CRC alone. At a scan position the
// next frameSize bytes are checked: a frame that checks is handed on and the position moves past
// it; otherwise one sync error is counted and the position moves by one byte. A corrupted byte
// therefore costs one frame and about frameSize sync errors, never the rest of the stream.
// Fewer than frameSize bytes left over are kept and completed by the next Feed, so the frames and
// counts never depend on how the stream was split into pieces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "cardilo/protocol/crc8.h"
#include "cardilo/protocol/device_types.h"

namespace cardilo::protocol {

class FrameExtractor {
 public:
  // frameSize: 2..kMaxFrameSize (7 for the serial host).
  explicit FrameExtractor(int frameSize = kSerialFrameSize);

  int frameSize() const { return frameSize_; }
  // Frame-check failures, one per byte skipped, since construction or ResetCounters.
  std::uint64_t syncErrors() const { return syncErrors_; }
  // Frames handed on since construction or ResetCounters.
  std::uint64_t frames() const { return frames_; }
  // Bytes held back for the next Feed (always fewer than frameSize).
  std::size_t pending() const { return carryLen_; }

  void ResetCounters() { syncErrors_ = 0; frames_ = 0; }
  // Drops the held-back bytes too, as after reopening a port.
  void Reset() { ResetCounters(); carryLen_ = 0; }

  // Scans `bytes` after the bytes held back; calls onFrame(const std::uint8_t* frame) for every
  // frame that checks, in stream order. The pointer is valid only during the call.
  template <class OnFrame>
  void Feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

 private:
  bool Check(const std::uint8_t* p) const { return CheckFrame({p, std::size_t(frameSize_)}); }

  int frameSize_;
  std::uint8_t carry_[kMaxFrameSize]{};
  std::size_t carryLen_ = 0;
  std::uint64_t syncErrors_ = 0;
  std::uint64_t frames_ = 0;
};

template <class OnFrame>
void FrameExtractor::Feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
  const std::size_t size = std::size_t(frameSize_);
  const std::uint8_t* data = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t pos = 0;  // scan position in `data`

  if (carryLen_ > 0) {
    // Windows that start in the held-back bytes reach at most size - 1 bytes into `data`.
    std::uint8_t joined[2 * kMaxFrameSize];
    const std::size_t take = n < size - 1 ? n : size - 1;
    std::memcpy(joined, carry_, carryLen_);
    if (take > 0) std::memcpy(joined + carryLen_, data, take);
    const std::size_t joinedLen = carryLen_ + take;
    std::size_t p = 0;
    while (p < carryLen_ && p + size <= joinedLen) {
      if (Check(joined + p)) {
        ++frames_;
        onFrame(static_cast<const std::uint8_t*>(joined + p));
        p += size;
      } else {
        ++syncErrors_;
        ++p;
      }
    }
    if (p < carryLen_) {  // not enough bytes yet: keep all from p (fewer than size)
      std::memmove(carry_, joined + p, joinedLen - p);
      carryLen_ = joinedLen - p;
      return;
    }
    pos = p - carryLen_;
    carryLen_ = 0;
  }

  while (pos + size <= n) {
    if (Check(data + pos)) {
      ++frames_;
      onFrame(static_cast<const std::uint8_t*>(data + pos));
      pos += size;
    } else {
      ++syncErrors_;
      ++pos;
    }
  }
  if (pos < n) {
    std::memcpy(carry_, data + pos, n - pos);
    carryLen_ = n - pos;
  }
}

}  // namespace cardilo::protocol
