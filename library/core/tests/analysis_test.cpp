// Interval analysis: rejection, statistics, histogram, PARS criteria and the results members.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cardilo/core/analysis.h"
#include "cardilo/core/texts.h"

namespace cardilo::core {
namespace {

std::vector<float> Kept(std::vector<float> v) {
  v.resize(RejectArtefacts(v.data(), static_cast<int>(v.size())));
  return v;
}

TEST(Analysis, RejectionScans) {
  struct Case {
    std::vector<float> in, kept;
  } cases[] = {
      {{1000, 200, 2000, 900, 950}, {900, 950}},              // 200 takes both neighbours
      {{200, 1000, 1000, 1100}, {1000, 1100}},                // first interval out: keep from the third
      {{900, 1000, 1100, 2000}, {900, 1000}},                 // last out: itself and its predecessor
      {{900, 200, 100, 1000, 1100}, {1000, 1100}},            // 100 is never examined itself
      {{1000, 350, 1350, 1000}, {1000, 350, 1350, 1000}},     // both ends included
      {{349.9f, 1000, 1000, 1000}, {1000, 1000}},
      {{1000, 1000, 1350.1f, 1000, 1000, 1000}, {1000, 1000, 1000}},
      {{NAN, 1000, 1000, 1000}, {1000, 1000}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Kept(c.in), c.kept);
}

TEST(Analysis, GarbageIntervalsAreRejectedNotFatal) {
  std::vector<float> rr;
  for (int i = 0; i < 40; ++i) rr.push_back(800.0f + static_cast<float>(i % 5) * 10.0f);
  const float garbage[] = {NAN, INFINITY, -INFINITY, -5.0f, 0.0f, 1e30f, -1e30f};
  for (int i = 0; i < 7; ++i) rr.insert(rr.begin() + 5 * i, garbage[i]);
  auto v = AnalyseIntervals<kLinuxFlavor>(rr);
  ASSERT_TRUE(v);
  EXPECT_GE(v->accepted, 10);
  EXPECT_EQ(v->pulse, 73);  // the remaining 800..840 intervals average about 820 ms
}

TEST(Analysis, HistogramBinsAndTies) {
  const float x[] = {500, 510, 620, 630, 350, 1350, 1349.9f};
  Histogram h = BuildHistogram(x, 7);
  EXPECT_EQ(h.counts[0], 1);
  EXPECT_EQ(h.counts[3], 2);
  EXPECT_EQ(h.counts[5], 2);
  EXPECT_EQ(h.counts[19], 2);  // 1350 lands in the last bin, 1300..1350
  EXPECT_EQ(h.modeBin, 3);     // lowest of the equally populated bins
}

TEST(Analysis, MinimumCount) {
  std::vector<float> nine(9, 800.0f), ten(10, 800.0f);
  std::string text;
  EXPECT_EQ(Cardilo<kLinuxFlavor>(nine.data(), 9, text), -1);
  EXPECT_EQ(text, ",\"info\":\"Количество RR-интервалов слишком мало для обработки...\"");
  EXPECT_EQ(Cardilo<kWindowsFlavor>(std::span<const float>(nine)), text);
  EXPECT_EQ(Cardilo<kLinuxFlavor>(ten.data(), 10, text), 0);
  EXPECT_FALSE(AnalyseIntervals<kLinuxFlavor>(nine).has_value());
  // 12 intervals of which 3 are rejected: too few again.
  std::vector<float> some(12, 800.0f);
  some[5] = 2000;
  EXPECT_EQ(Cardilo<kLinuxFlavor>(some.data(), 12, text), -1);
}

// All intervals equal: MxDMn = 0, SI infinite, the shares undefined; the analysis still completes.
TEST(Analysis, EqualIntervalsOf830) {
  std::vector<float> rr(20, 830.0f);
  const char* tail =
      ",\"pars\":6,\"pars_text\":\"Перенапряжение регуляторных систем\",\"fs_index\":15,\"fs_text\":\"";
  EXPECT_EQ(Cardilo<kLinuxFlavor>(rr), std::string(",\"pulse\":72,\"pulsef\":72.289154") + tail + FS_2[14] + "\"");
  EXPECT_EQ(Cardilo<kWindowsFlavor>(rr), std::string(",\"pulse\":72,\"pulsef\":72.29") + tail + FS_2[14] + "\"");
  auto v = AnalyseIntervals<kLinuxFlavor>(rr);
  ASSERT_TRUE(v);
  EXPECT_TRUE(std::isinf(v->SI));
  EXPECT_TRUE(std::isnan(v->shares.vlfPercent));
  EXPECT_EQ(v->criteria.B, 2);
  EXPECT_EQ(v->criteria.C, 2);
  EXPECT_EQ(v->criteria.D, 2);
  EXPECT_EQ(v->criteria.E, 0);
}

TEST(Analysis, TimeDomainIndices) {
  // 10 intervals: 8 x 800, 700, 900.
  std::vector<float> rr(8, 800.0f);
  rr.push_back(700.0f);
  rr.push_back(900.0f);
  auto v = AnalyseIntervals<kLinuxFlavor>(rr);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->accepted, 10);
  EXPECT_EQ(v->RRNN, 800.0f);
  EXPECT_EQ(v->SDNN, std::sqrt(20000.0f / 9.0f));
  EXPECT_EQ(v->heartRate, 75.0f);
  EXPECT_EQ(v->pulse, 75);
  EXPECT_EQ(v->MxDMn, 200.0f);
  EXPECT_EQ(v->CV, v->SDNN / 800.0f * 100.0f);
  EXPECT_EQ(v->Mo, 825.0f);  // bin 9: 800..849
  EXPECT_EQ(v->AMo, 80.0f);
  EXPECT_EQ(v->SI, 80.0f * 1000000.0f / (2.0f * 200.0f * 825.0f));
  EXPECT_EQ(v->fsIndex, FunctionalStateIndex(800.0f, v->SDNN));
}

IntervalIndices Neutral() {
  IntervalIndices v;
  v.pulse = 70;
  v.RRNN = 857;
  v.SDNN = 50;
  v.CV = 5;
  v.MxDMn = 200;
  v.AMo = 40;
  v.SI = 100;
  v.shares = {10, 30, 30, 50};
  return v;
}

TEST(Analysis, HeartRateCriterion) {
  struct Case {
    int pulse, score;
  } cases[] = {{49, -2}, {50, -1}, {60, -1}, {61, 0}, {74, 0}, {75, 1}, {89, 1}, {90, 2}};
  for (const Case& c : cases) {
    IntervalIndices v = Neutral();
    v.pulse = c.pulse;
    EXPECT_EQ(ScorePARS(v).A, c.score) << c.pulse;
  }
}

TEST(Analysis, LaterRulesWin) {
  IntervalIndices v = Neutral();
  EXPECT_EQ(ScorePARS(v).B, 0);
  EXPECT_EQ(ScorePARS(v).C, 0);
  EXPECT_EQ(ScorePARS(v).D, 0);
  EXPECT_EQ(ScorePARS(v).E, 0);

  // B4 holds and so do B2 and B3: the last one wins.
  v.MxDMn = 600;
  v.RRNN = 1000;
  v.SDNN = 120;
  v.CV = 12;
  EXPECT_EQ(ScorePARS(v).B, -2);

  // The multiple 0.3 x RRNN is formed in double: 192.375 >= 0.3 x 641.25 holds (in float it would not).
  v = Neutral();
  v.RRNN = 641.25f;
  v.MxDMn = 192.375f;
  v.SDNN = 100;
  v.CV = 8;
  ASSERT_LT(v.MxDMn, 0.3f * v.RRNN);
  EXPECT_EQ(ScorePARS(v).B, 1);

  v = Neutral();
  v.MxDMn = 50;
  v.AMo = 85;
  v.SI = 600;  // C1 and C2 hold
  EXPECT_EQ(ScorePARS(v).C, 2);

  v = Neutral();
  v.CV = 6;
  v.SI = 50;
  v.RRNN = 800;
  EXPECT_EQ(ScorePARS(v).D, -2);
  v.CV = 10;
  v.SI = 25;
  EXPECT_EQ(ScorePARS(v).D, -1);

  v = Neutral();
  v.shares = {4, 20, 50, 30};  // VLF% <= 4 and HF% >= 9
  EXPECT_EQ(ScorePARS(v).E, -2);
  v.shares = {20, 40, 40, 50};  // 20 <= VLF% < 40 and 1 < HF% <= 40
  EXPECT_EQ(ScorePARS(v).E, 1);
  v.shares = {NAN, NAN, NAN, NAN};
  EXPECT_EQ(ScorePARS(v).E, 0);
}

TEST(Analysis, PARSSum) {
  EXPECT_EQ(PARSFromCriteria({0, 1, 0, 0, 0}), -1);  // B = +1 lowers the sum
  EXPECT_EQ(PARSFromCriteria({-2, -2, 2, -1, 1}), 8);
  EXPECT_EQ(PARSFromCriteria({2, 1, 2, 2, 2}), 7);
}

// The two spectrum flavours differ only in the last digits of the shares.
TEST(Analysis, FlavoursAgreeOnShares) {
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 40.0f);
  std::vector<float> rr;
  for (int i = 0; i < 300; ++i)
    rr.push_back(std::round(850.0f + 30.0f * std::sin(i * 0.6f) + 20.0f * std::sin(i * 0.2f) + noise(rng)));
  auto a = AnalyseIntervals<kLinuxFlavor>(rr), b = AnalyseIntervals<kWindowsFlavor>(rr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->RRNN, b->RRNN);
  EXPECT_NEAR(a->shares.hfPercent, b->shares.hfPercent, 1e-3f);
  EXPECT_NEAR(a->shares.lfPercent, b->shares.lfPercent, 1e-3f);
  EXPECT_NEAR(a->shares.vlfPercent, b->shares.vlfPercent, 1e-3f);
  EXPECT_NEAR(a->shares.hfPercent + a->shares.lfPercent + a->shares.vlfPercent, 100.0f, 1e-3f);
}

}  // namespace
}  // namespace cardilo::core
