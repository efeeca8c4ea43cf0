// Settings clamping, flavour differences the host sees, and the callback guard.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>
#include <string>

#include "cardilo/core/state.h"

namespace cardilo::core {
namespace {

TEST(State, SettingsAreClampedNeverRefused) {
  struct Case {
    int in, duration, count;
  } cases[] = {{59, 60, 100}, {601, 600, 300}, {-1, 60, 100}, {300, 300, 300}, {0, 60, 100}, {1000, 600, 300}, {150, 150, 150}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClampTestDuration(c.in), c.duration) << c.in;
    EXPECT_EQ(ClampRRCount(c.in), c.count) << c.in;
  }
}

TEST(State, InitialValuesAndDurationUnits) {
  LibraryState<kLinuxFlavor> linux;
  LibraryState<kWindowsFlavor> windows;
  EXPECT_EQ(linux.State.load(), Ready);
  EXPECT_EQ(linux.g_mode.load(), ByDuration);
  EXPECT_EQ(linux.MaxRRCount.load(), 300);
  EXPECT_EQ(linux.PrevPuleWaveTime, -1.0f);
  EXPECT_EQ(linux.cbProc.load(), nullptr);
  EXPECT_EQ(linux.DurationInClockUnits(), 300);
  EXPECT_EQ(windows.DurationInClockUnits(), 300000);
  windows.TestDuration = ClampTestDuration(59);
  EXPECT_EQ(windows.DurationInClockUnits(), 60000);
  EXPECT_STREQ(VersionText(kLinuxFlavor), "2.3");
  EXPECT_STREQ(VersionText(kWindowsFlavor), "2.7");
}

// Two host threads calling start at the same moment, many times over: exactly one of each pair
// starts. Under ThreadSanitizer an unguarded check-then-clear also shows as a data race.
template <Flavor F>
void TwoStartsAtOnce() {
  constexpr int kRounds = 2000;
  LibraryState<F> g;
  std::vector<std::int32_t> results(2 * kRounds, -1);
  // Both callers spin on the round number, so that they leave for start at the same moment.
  std::atomic<int> round{-1}, done{0};
  auto caller = [&](int who) {
    for (int r = 0; r < kRounds; ++r) {
      // Spin first so that both leave together; yield later so that a busy machine moves on.
      for (int spins = 0; round.load() != r; ++spins)
        if (spins > 10000) std::this_thread::yield();
      results[2 * r + who] = StartMeasurement(g);
      done.fetch_add(1);
    }
  };
  std::thread a(caller, 0), b(caller, 1);
  for (int r = 0; r < kRounds; ++r) {
    g.State.store(Ready);
    g.RRList.assign(4, 800.0f);
    round.store(r);
    while (done.load() != 2 * (r + 1)) std::this_thread::yield();
  }
  a.join();
  b.join();
  int doubleStarts = 0;
  for (int r = 0; r < kRounds; ++r) {
    const std::int32_t x = results[2 * r], y = results[2 * r + 1];
    EXPECT_TRUE((x == 0 && y == 1) || (x == 1 && y == 0)) << "round " << r << ": " << x << ", " << y;
    doubleStarts += x == 0 && y == 0;
  }
  EXPECT_EQ(doubleStarts, 0);
  EXPECT_EQ(g.State.load(), Measuring);
}

TEST(State, ConcurrentStartsStartOnce) {
  TwoStartsAtOnce<kLinuxFlavor>();
  TwoStartsAtOnce<kWindowsFlavor>();
}

TEST(State, StartEmptiesTheListOnlyWhereTheFlavourSays) {
  LibraryState<kLinuxFlavor> linux;
  LibraryState<kWindowsFlavor> windows;
  linux.RRList = windows.RRList = {900.0f};
  linux.StartTime = 5;
  windows.StartTime = 5;
  EXPECT_EQ(StartMeasurement(linux), 0);
  EXPECT_EQ(StartMeasurement(windows), 0);
  EXPECT_TRUE(linux.RRList.empty());
  EXPECT_EQ(windows.RRList.size(), 1u) << "the Windows pipeline empties it at its first batch";
  EXPECT_EQ(linux.StartTime, 0);
  EXPECT_EQ(windows.StartTime, 0u);
  linux.RRList = {700.0f};
  EXPECT_EQ(StartMeasurement(linux), 1);
  EXPECT_EQ(linux.RRList.size(), 1u) << "a second start changes nothing";
}

std::string g_seen;
void Recording(const char* text, std::int32_t length) { g_seen.assign(text, static_cast<std::size_t>(length)); }
void Throwing(const char*, std::int32_t) { throw std::runtime_error("host failure"); }

TEST(State, CallbackFailuresAreSwallowed) {
  InvokeCallback<ResultCallback>(&Recording, "abc", 3);
  EXPECT_EQ(g_seen, "abc");
  EXPECT_NO_THROW(InvokeCallback<ResultCallback>(&Throwing, "abc", 3));
  EXPECT_NO_THROW(InvokeCallback<ResultCallback>(nullptr, "abc", 3));
}

}  // namespace
}  // namespace cardilo::core
