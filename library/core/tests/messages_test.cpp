// ResultMessage texts: templates, order of members, number format, batch positions.
#include <gtest/gtest.h>

#include "cardilo/core/beat_interval.h"
#include "cardilo/core/messages.h"

namespace cardilo::core {
namespace {

TEST(Messages, FixedTexts) {
  EXPECT_EQ(kStartNotice, R"({"what":"info","info":"start"})");
  EXPECT_EQ(kTestResultsMessage, "{\"what\":\"results\",\"pars_text\":\"\xD0\xA1\xD0\xBE\xD1\x81\xD1\x82\xD0\xBE"
                                 "\xD1\x8F\xD0\xBD\xD0\xB8\xD0\xB5\"}");
  EXPECT_EQ(ResultsMessage(R"(,"pulse":72)"), R"({"what":"results","pulse":72})");
}

// Samples c0..c0+n-1 of one batch: which go into the ECG block and where the block says it starts.
TEST(Messages, EcgBlockOfABatch) {
  struct Case {
    int c0, n;
    const char* expected;  // nullptr: no block
  } cases[] = {
      {5, 3, nullptr},
      {8, 38, R"({"what":"ecg","ecgpos":8.33,"ecg":[8.00,12.00,16.00,20.00,24.00,28.00,32.00,36.00,40.00,44.00]})"},
      {0, 38, R"({"what":"ecg","ecgpos":0.00,"ecg":[0.00,4.00,8.00,12.00,16.00,20.00,24.00,28.00,32.00,36.00]})"},
      {38, 38, R"({"what":"ecg","ecgpos":39.58,"ecg":[40.00,44.00,48.00,52.00,56.00,60.00,64.00,68.00,72.00]})"},
  };
  BatchComposer composer;
  for (const Case& c : cases) {
    composer.Clear();
    for (int s = c.c0; s < c.c0 + c.n; ++s)
      if (s % 4 == 0) composer.AddEcgValue(static_cast<float>(s));  // value = sample number
    if (c.expected == nullptr) {
      EXPECT_FALSE(composer.HasEcg());
    } else {
      ASSERT_TRUE(composer.HasEcg());
      EXPECT_EQ(composer.EcgBlock(EcgPosition(c.c0)), c.expected);
    }
  }
}

TEST(Messages, BeatBlockKeepsTheThreeArraysAligned) {
  BatchComposer composer;
  composer.AddBeat(813.0f, 412.25f, 1625.0f);
  composer.AddBeat(812.0f, -0.004f, 2437.5f);
  EXPECT_FALSE(composer.HasEcg());
  ASSERT_TRUE(composer.HasBeats());
  EXPECT_EQ(composer.BeatBlock(),
            R"({"what":"rr","rr":[813.00,812.00],"rv":[412.25,-0.00],"rt":[1625.00,2437.50]})");
  composer.Clear();
  EXPECT_FALSE(composer.HasBeats());
}

TEST(Messages, SampleClockAfterAnHour) {
  EXPECT_EQ(SampleTimeMs(576), 600.0f);
  EXPECT_NEAR(SampleTimeMs(3456000), 3600000.0f, 0.5f);
  EXPECT_GT(SampleTimeMs(3456001), SampleTimeMs(3456000));
  EXPECT_NEAR(EcgPosition(3456000), 3600000.0, 1e-6);
}

TEST(BeatInterval, RoundingAndLimits) {
  struct Case {
    float peak, previous;
    std::optional<float> linux, windows;
  } cases[] = {
      {1625.0f, 812.5f, 813.0f, 812.0f},          // exact half: away from zero / to even
      {1626.0f, 812.5f, 814.0f, 814.0f},          // 813.5: both round to 814
      {2999.9f, 1000.0f, 2000.0f, 2000.0f},       // 1999.9 ms is accepted and rounds to 2000
      {3000.0f, 1000.0f, std::nullopt, std::nullopt},
      {500.0f, kNoPreviousBeat, std::nullopt, std::nullopt},
      {100.0f, 3500.0f, std::nullopt, std::nullopt},  // clock restarted by a new open
      {1000.25f, 1000.0f, std::nullopt, std::nullopt},  // rounds to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BeatInterval<kLinuxFlavor>(c.peak, c.previous), c.linux) << c.peak << " " << c.previous;
    EXPECT_EQ(BeatInterval<kWindowsFlavor>(c.peak, c.previous), c.windows) << c.peak << " " << c.previous;
  }
}

}  // namespace
}  // namespace cardilo::core
