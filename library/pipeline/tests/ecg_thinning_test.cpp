#include "cardilo/pipeline/ecg_thinning.h"

#include <gtest/gtest.h>

namespace cardilo::pipeline {
namespace {

TEST(EcgThinning, RateSetsTheStepAndReturnsTheEffectiveRate) {
  struct Case {
    int rate, step, effective;
  };
  const Case cases[] = {
      {240, 4, 240}, {960, 1, 960}, {2000, 1, 960}, {10, 96, 10}, {5, 96, 10},
      {100, 9, 106}, {250, 3, 320}, {480, 2, 480},  {0, 4, 240},  {-7, 4, 240},
  };
  EcgThinning thinning;
  EXPECT_EQ(thinning.Step(), 4) << "default before any call";
  for (const Case& c : cases) {
    EXPECT_EQ(thinning.SetRate(c.rate), c.effective) << "rate " << c.rate;
    EXPECT_EQ(thinning.Step(), c.step) << "rate " << c.rate;
  }
}

}  // namespace
}  // namespace cardilo::pipeline
