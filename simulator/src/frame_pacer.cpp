/*
 * Spreads frame output over wall-clock time at a rate scaled by speed, counting frames since the
 * last Restart.
 */
#include "cardilo/simulator/frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cardilo/protocol/commands.h"

namespace cardilo::simulator {

FramePacer::FramePacer(double speed) : speed_(speed) {
  // The negated comparison also rejects NaN.
  if (!(speed > 0) || !std::isfinite(speed)) throw std::invalid_argument("speed must be positive");
}

void FramePacer::Restart(Clock::time_point now) {
  start_ = now;
  emitted_ = 0;
}

std::size_t FramePacer::Due(Clock::time_point now) {
  const double rate = protocol::kFramesPerSecond * speed_;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const auto total = std::uint64_t(std::max(0.0, seconds) * rate);
  if (total <= emitted_) return 0;
  std::uint64_t due = total - emitted_;
  const auto oneSecond = std::uint64_t(std::ceil(rate));
  // Caps catch-up at one second. At speed 1, a 10 s stall owes 9600 frames, but Due returns 960
  // and leaves emitted_ at 9600.
  if (due > oneSecond) {
    emitted_ = total - oneSecond;  // skip what a blocked line would have lost
    due = oneSecond;
  }
  emitted_ += due;
  return std::size_t(due);
}

}  // namespace cardilo::simulator
