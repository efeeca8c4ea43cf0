#pragma once
// Paces a frame stream at 960 frames per second times a speed factor.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace cardilo::simulator {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  // speed: 1 is real time, 2 twice as fast; must be positive.
  explicit FramePacer(double speed = 1.0);

  // Begins a stream at `now`: nothing is due yet.
  void Restart(Clock::time_point now);
  // Frames that became due since the last call. After a stall at most one second of frames is
  // caught up; older ones are skipped, as a device whose line was blocked would lose them.
  std::size_t Due(Clock::time_point now);
  double speed() const { return speed_; }

 private:
  double speed_;
  Clock::time_point start_{};
  std::uint64_t emitted_ = 0;
};

}  // namespace cardilo::simulator
