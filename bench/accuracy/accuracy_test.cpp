// The detector on two annotated records, a clean sinus rhythm and a noisy one: beat scores and
// interval figures are held exactly, so a change that loses or adds beats fails here. The records
// and their licence: simulator/data/README.md and data/README.md.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "record_accuracy.h"

namespace cardilo::accuracy {
namespace {

struct Expected {
  int reference, tp, fn, fp;
  const char* RRNN;  // detected, "%.2f"
  const char* SDNN;
  int pulse, pars, fsIndex;
};

std::string Fixed2(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  return text;
}

template <core::Flavor F>
void Check(const RecordFiles& record, const Expected& want) {
  const RecordResult r = RunRecord<F>(record);
  SCOPED_TRACE(record.name + (F == core::kLinuxFlavor ? " linux" : " windows"));
  EXPECT_EQ(r.scores.reference, want.reference);
  EXPECT_EQ(r.scores.tp, want.tp);
  EXPECT_EQ(r.scores.fn, want.fn);
  EXPECT_EQ(r.scores.fp, want.fp);
  ASSERT_TRUE(r.detected.has_value());
  EXPECT_EQ(Fixed2(r.detected->RRNN), want.RRNN);
  EXPECT_EQ(Fixed2(r.detected->SDNN), want.SDNN);
  EXPECT_EQ(r.detected->pulse, want.pulse);
  EXPECT_EQ(r.detected->pars, want.pars);
  EXPECT_EQ(r.detected->fsIndex, want.fsIndex);
}

// 15 minutes of normal sinus rhythm with tall upright QRS, as the simulator ships it.
TEST(Accuracy, CleanSinusRhythm) {
  const std::string dir = CARDILO_SIMULATOR_DATA_DIR;
  const RecordFiles record{"qtdb_sel16265", dir + "/qtdb_sel16265.i16",
                           dir + "/qtdb_sel16265.beats.tsv", 250.0};
  Check<core::kLinuxFlavor>(record, {690, 690, 0, 0, "869.38", "70.01", 69, 0, 7});
  Check<core::kWindowsFlavor>(record, {690, 690, 0, 0, "869.35", "70.00", 69, 0, 7});
}

// Minutes 10 to 20 of a record with high-grade noise, baseline jumps and QRS-like artifacts (the
// scored half holds its worst stretch).
TEST(Accuracy, NoisyRecord) {
  const std::string dir = ACCURACY_TEST_DATA_DIR;
  const RecordFiles record{"mitdb_105_10to20min", dir + "/mitdb_105_10to20min.i16",
                           dir + "/mitdb_105_10to20min.beats.tsv", 250.0};
  Check<core::kLinuxFlavor>(record, {423, 422, 1, 4, "709.37", "36.45", 85, 2, 18});
  Check<core::kWindowsFlavor>(record, {423, 423, 0, 3, "709.34", "35.92", 85, 2, 18});
}

// The scoring itself: nearest free detection within 150 ms; nothing before 5 minutes counts.
TEST(Accuracy, MatchingRules) {
  const double t = kLearningMs;
  const std::vector<double> reference{t - 1000, t + 1000, t + 2000, t + 3000, t + 4000};
  const std::vector<double> detected{t - 990,  t + 1149, t + 1160, t + 2150.5,
                                     t + 2990, t + 3010, t + 5000};
  const Scores s = Match(reference, detected);
  EXPECT_EQ(s.reference, 4);
  EXPECT_EQ(s.tp, 2);  // t+1000 (149 ms off), t+3000 (nearest of two)
  EXPECT_EQ(s.fn, 2);  // t+2000 (150.5 ms off), t+4000
  EXPECT_EQ(s.fp, 4);  // t+1160, t+2150.5, the second near t+3000, t+5000
  EXPECT_EQ(ReferenceIntervals({t - 500, t + 0.4, t + 812.6, t + 1812.4}),
            (std::vector<float>{812.0f, 1000.0f}));
}

}  // namespace
}  // namespace cardilo::accuracy
