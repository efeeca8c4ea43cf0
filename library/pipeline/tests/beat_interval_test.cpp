#include "cardilo/pipeline/beat_interval.h"

#include <gtest/gtest.h>

namespace cardilo::pipeline {
namespace {

using core::kLinuxFlavor;
using core::kWindowsFlavor;

struct IntervalCase {
  float previous, beat;
  std::optional<float> linux, windows;
};

TEST(AcceptedInterval, RoundingAndLimits) {
  const IntervalCase cases[] = {
      {100.0f, 912.5f, 813.0f, 812.0f},        // exact half: away from zero / to even
      {0.0f, 813.5f, 814.0f, 814.0f},          // to even goes up from an odd neighbour
      {1000.0f, 2999.9f, 2000.0f, 2000.0f},    // just below the limit, rounds to it
      {1000.0f, 3000.0f, std::nullopt, std::nullopt},  // 2000 ms is too long
      {kNoPreviousBeat, 500.0f, std::nullopt, std::nullopt},
      {5000.0f, 300.0f, std::nullopt, std::nullopt},   // after a reopen the clock restarted
      {100.0f, 100.4f, std::nullopt, std::nullopt},    // rounds to 0
      {100.0f, 100.5f, 1.0f, std::nullopt},            // 0.5: 1 or 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AcceptedInterval<kLinuxFlavor>(c.beat, c.previous), c.linux)
        << c.previous << " -> " << c.beat;
    EXPECT_EQ(AcceptedInterval<kWindowsFlavor>(c.beat, c.previous), c.windows)
        << c.previous << " -> " << c.beat;
  }
}

}  // namespace
}  // namespace cardilo::pipeline
