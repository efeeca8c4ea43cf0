// Settings clamping, flavour differences the host sees, and the callback guard.
#include <gtest/gtest.h>

#include <stdexcept>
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
