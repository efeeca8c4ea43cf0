#pragma once
// Signal sources whose values a test can predict.
#include "cardilo/simulator/signal_source.h"

namespace cardilo::simulator::testing {

// -300, -298.5, ... rising by 1.5 per sample: spans both signs and many raw codes.
class RampSource final : public SignalSource {
 public:
  double Next() override { return value_ += 1.5; }
  static double At(std::size_t i) { return -300.0 + 1.5 * double(i + 1); }

 private:
  double value_ = -300.0;
};

}  // namespace cardilo::simulator::testing
