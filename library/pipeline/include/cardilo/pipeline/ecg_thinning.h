// Which filtered samples go into the ECG blocks: every sample whose number is a multiple of the
// thinning step. The host may change the rate at any time; a batch reads the step once.
#pragma once

#include <atomic>

namespace cardilo::pipeline {

class EcgThinning {
 public:
  static constexpr int kSampleRate = 960;
  static constexpr int kDefaultStep = 4;  // 240 values per second
  static constexpr int kMinStep = 1;      // 960 values per second
  static constexpr int kMaxStep = 96;     // 10 values per second

  // Sets the step to 960 / rate (integer division) clamped to 1..96; a rate of 0 or less
  // restores the default step. Returns the effective rate, 960 / step.
  int SetRate(int rate);

  int Step() const { return step_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> step_{kDefaultStep};
};

}  // namespace cardilo::pipeline
