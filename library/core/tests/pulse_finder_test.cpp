// R-wave detector: thresholds, lock, peak search and the Windows variant.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "cardilo/core/messages.h"
#include "cardilo/core/pulse_finder.h"

namespace cardilo::core {
namespace {

struct Detection {
  int sample;
  bool result;
  float rTime, rValue, rrValue;
};

// Feeds samples [from, to) with T on the 960 Hz sample clock; returns every detection.
template <class Finder>
std::vector<Detection> Feed(Finder& pf, int from, int to, const std::function<float(int)>& signal) {
  std::vector<Detection> found;
  for (int i = from; i < to; ++i) {
    bool r = pf.put(signal(i), SampleTimeMs(i));
    if (pf.R_Value != -1.0f || r) found.push_back({i, r, pf.R_Time, pf.R_Value, pf.RR_Value});
  }
  return found;
}

// A spike at every `period` samples from `first`: rises to `height` at the beat sample, then falls
// to 0 within 5 samples.
std::function<float(int)> Spikes(int first, int period, float height) {
  return [=](int i) {
    if (i < first - 20) return 0.0f;
    int d = (i - first) % period;
    if (d < 0) d += period;
    if (d >= period - 20) return height * static_cast<float>(d - (period - 20)) / 20.0f;
    if (d == 0) return height;
    if (d <= 5) return height * static_cast<float>(5 - d) / 5.0f;
    return 0.0f;
  };
}

TEST(PulseFinder, SizesAndLockOfBothFlavours) {
  PulseFinder linux(960.0f);
  TPulseFinder2 windows(960.0f);
  for (auto [t10, size, raw, lock] : {std::tuple{linux.t10ms, linux.BufSize, linux.BufRawSize, linux.ECGSkipTime},
                                      std::tuple{windows.t10ms, windows.BufSize, windows.BufRawSize, windows.ECGSkipTime}}) {
    EXPECT_EQ(t10, 10);
    EXPECT_EQ(size, 19200);
    EXPECT_EQ(raw, 144);
    (void)lock;
  }
  EXPECT_EQ(linux.ECGSkipTime, 300.0f);
  EXPECT_EQ(windows.ECGSkipTime, 250.0f);
  EXPECT_EQ(linux.R_Time, -1.0f);
  EXPECT_EQ(linux.ECGThreshold, 0.0f);
  // Sizing at a rate where 0.01 * rate ends in exactly .5: the Windows detector rounds to even.
  EXPECT_EQ(PulseFinder(250.0f).t10ms, 3);
  EXPECT_EQ(TPulseFinder2(250.0f).t10ms, 2);
}

TEST(PulseFinder, AbsurdRatesStillGiveUsableBuffers) {
  for (float rate : {0.0f, -960.0f, NAN, 1.0f}) {
    PulseFinder pf(rate);
    EXPECT_GE(pf.BufRawSize, 1) << rate;
    EXPECT_GT(pf.BufSize, pf.t10ms) << rate;
    for (int i = 0; i < 50; ++i) pf.put(static_cast<float>(i % 3) * 100.0f, static_cast<float>(i));
  }
}

TEST(PulseFinder, ConstantInputDetectsNothing) {
  for (float level : {0.0f, 50.0f}) {
    PulseFinder pf(960.0f);
    EXPECT_TRUE(Feed(pf, 0, 5000, [=](int) { return level; }).empty()) << level;
  }
  // A constant negative level falls below the empty history once, then never again.
  PulseFinder pf(960.0f);
  auto found = Feed(pf, 0, 5000, [](int) { return -5.0f; });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].sample, 0);
  EXPECT_FALSE(found[0].result);          // no predecessor
  EXPECT_EQ(found[0].rTime, 0.0f);        // an empty (0, 0) slot beats -5
  EXPECT_EQ(found[0].rValue, 0.0f);
}

TEST(PulseFinder, SecondBeatReportsTheInterval) {
  PulseFinder pf(960.0f);
  auto found = Feed(pf, 0, 3000, Spikes(300, 800, 200.0f));
  ASSERT_GE(found.size(), 3u);
  EXPECT_FALSE(found[0].result);
  EXPECT_EQ(found[0].rTime, SampleTimeMs(300));
  EXPECT_EQ(found[0].rValue, 200.0f);
  for (std::size_t k = 1; k < found.size(); ++k) {
    EXPECT_TRUE(found[k].result);
    EXPECT_EQ(found[k].rTime, SampleTimeMs(300 + 800 * static_cast<int>(k)));
    EXPECT_EQ(found[k].rrValue, found[k].rTime - found[k - 1].rTime);
  }
  // Drop of 200 in the first block: threshold 100 from the first boundary (sample 576, T = 600).
  EXPECT_EQ(pf.ECGThreshold, 100.0f);
}

TEST(PulseFinder, BlockBoundaryAndThresholdFloor) {
  struct Case {
    float drop;
    float threshold;
  } cases[] = {{15.0f, 10.0f}, {19.9f, 10.0f}, {30.0f, 15.0f}};
  for (const Case& c : cases) {
    PulseFinder pf(960.0f);
    auto signal = [&](int i) { return i % 100 < 10 ? c.drop : 0.0f; };  // a fall every 100 samples
    Feed(pf, 0, 576, signal);
    EXPECT_EQ(pf.CurrThreshT, 0.0f);
    Feed(pf, 576, 577, signal);
    EXPECT_EQ(pf.CurrThreshT, 600.0f);
    EXPECT_FLOAT_EQ(pf.ECGThreshold, c.threshold) << c.drop;
  }
}

TEST(PulseFinder, LockRunsFromThePeakTime) {
  // Second fall 270 ms after the first peak: inside the 300 ms lock. At 310 ms: detected.
  for (auto [gapMs, detected] : {std::pair{270, false}, std::pair{310, true}}) {
    PulseFinder pf(960.0f);
    const int second = 1000 + gapMs * 96 / 100;
    auto a = Spikes(1000, 100000, 200.0f), b = Spikes(second, 100000, 200.0f);
    auto found = Feed(pf, 0, 2000, [&](int i) { return std::max(a(i), b(i)); });
    std::size_t expected = detected ? 2u : 1u;
    EXPECT_EQ(found.size(), expected) << gapMs;
  }
}

TEST(PulseFinder, EqualPeaksLowerSlotWins) {
  PulseFinder pf(960.0f);
  // Samples 140 (slot 140) and 146 (slot 2 after the ring wrapped) are equal maxima.
  auto found = Feed(pf, 0, 200, [](int i) { return (i == 140 || i == 146) ? 100.0f : 0.0f; });
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].sample, 150);
  EXPECT_EQ(found[0].rTime, SampleTimeMs(146));
}

TEST(PulseFinder, ResetKeepsThresholdAndLock) {
  PulseFinder pf(960.0f);
  Feed(pf, 0, 1200, Spikes(300, 800, 200.0f));
  ASSERT_TRUE(pf.IsFound);  // locked after the beat at sample 1100
  pf.Reset();
  EXPECT_EQ(pf.R_Time, -1.0f);
  EXPECT_EQ(pf.Prev_R_Time, 0.0f);
  EXPECT_EQ(pf.ECGThreshold, 100.0f);
  // A detector locked at reset unlocks at the first T above ECGSkipTime - 1.
  pf.put(0.0f, 298.0f);
  EXPECT_TRUE(pf.IsFound);
  pf.put(0.0f, 299.5f);
  EXPECT_FALSE(pf.IsFound);
}

TEST(PulseFinder, PeakAtTimeZeroLeavesNoPredecessor) {
  PulseFinder pf(960.0f);
  Feed(pf, 0, 1, [](int) { return -5.0f; });  // peak reported at T = 0
  auto found = Feed(pf, 1, 2000, Spikes(1000, 100000, 200.0f));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].result);
}

TEST(TPulseFinder2, DetectsOnTheBandPassButReportsTheRawPeak) {
  TPulseFinder2 pf(960.0f);
  // QRS-like spikes of 1 s period; the peak value comes from the unfiltered samples.
  auto found = Feed(pf, 0, 10000, Spikes(500, 960, 300.0f));
  ASSERT_GE(found.size(), 8u);
  for (std::size_t k = 1; k < found.size(); ++k) {
    EXPECT_TRUE(found[k].result) << k;
    EXPECT_EQ(found[k].rValue, 300.0f);
    EXPECT_NEAR(found[k].rrValue, 1000.0f, 1e-2f);
  }
}

}  // namespace
}  // namespace cardilo::core
