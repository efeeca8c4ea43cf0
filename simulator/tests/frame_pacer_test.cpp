/*
 * Checks FramePacer against a constructed clock, without sleeping.
 */
#include "cardilo/simulator/frame_pacer.h"

#include <gtest/gtest.h>

namespace cardilo::simulator {
namespace {

using namespace std::chrono_literals;

TEST(FramePacer, KeepsTheRateWhateverTheTicks) {
  for (double speed : {1.0, 2.5, 0.5}) {
    FramePacer pacer(speed);
    const auto t0 = FramePacer::Clock::time_point{} + 100s;
    pacer.Restart(t0);
    std::size_t total = 0;
    // Ticks every 3 ms up to 1999 ms, then once more at 2 s. The sum must be two seconds of
    // frames, 1920 at speed 1, however the ticks fall.
    for (int ms = 1; ms <= 2000; ms += 3) total += pacer.Due(t0 + std::chrono::milliseconds(ms));
    total += pacer.Due(t0 + 2s);
    EXPECT_EQ(total, std::size_t(1920 * speed)) << speed;
    EXPECT_EQ(pacer.Due(t0 + 2s), 0u);
  }
}

TEST(FramePacer, CatchesUpAtMostOneSecondAfterAStall) {
  FramePacer pacer(1.0);
  const auto t0 = FramePacer::Clock::time_point{} + 100s;
  pacer.Restart(t0);
  EXPECT_EQ(pacer.Due(t0 + 10s), 960u);
  EXPECT_EQ(pacer.Due(t0 + 10s + 500ms), 480u);
  pacer.Restart(t0 + 20s);
  // Restart clears the count, so nothing is due at the restart instant.
  EXPECT_EQ(pacer.Due(t0 + 20s), 0u);
  EXPECT_THROW(FramePacer(0.0), std::invalid_argument);
  EXPECT_THROW(FramePacer(-1.0), std::invalid_argument);
}

}  // namespace
}  // namespace cardilo::simulator
