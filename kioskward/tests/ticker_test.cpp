#include <gtest/gtest.h>

#include "ticker.hpp"

namespace kioskward {
namespace {

using namespace std::chrono_literals;

TEST(Ticker, DueTicksAreNotQueued) {
    const Ticker::Clock::time_point start{};
    Ticker ticker(100ms, start);
    // On time: each tick one interval after the last.
    EXPECT_EQ(ticker.takeNextTick(start + 10ms), start + 100ms);
    EXPECT_EQ(ticker.takeNextTick(start + 120ms), start + 200ms);
    // A cycle that ran over three ticks: one is pending and delivered at once, the others are dropped,
    // and the rhythm keeps its phase.
    EXPECT_EQ(ticker.takeNextTick(start + 530ms), start + 300ms);
    EXPECT_EQ(ticker.takeNextTick(start + 531ms), start + 600ms);
    EXPECT_EQ(ticker.takeNextTick(start + 600ms), start + 700ms);
}

TEST(Ticker, StopEndsTheWait) {
    StopSignal stop;
    Ticker ticker(1h, Ticker::Clock::now());
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.requestStop();
    });
    EXPECT_FALSE(ticker.wait(stop));
    stopper.join();
    EXPECT_FALSE(ticker.wait(stop));  // stays stopped
}

}  // namespace
}  // namespace kioskward
