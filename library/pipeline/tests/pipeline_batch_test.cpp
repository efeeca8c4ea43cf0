// What one batch sends: ECG blocks, beat blocks, and nothing when it must not run.
#include <cmath>

#include "cardilo/core/number_format.h"
#include "pipeline_rig.h"

namespace cardilo::pipeline::testing {
namespace {

std::vector<float> Wave(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 300.0f * std::sin(0.05f * float(i)) + float(i % 7);
  return v;
}

// The ECG block the batch of samples [from, to) must send, filtered by a separate filter chain
// that has seen the same samples.
template <core::Flavor F>
std::string ExpectedEcgBlock(const std::vector<float>& samples, std::size_t from, std::size_t to,
                             int step) {
  core::EcgFilterChain<F> reference;
  std::string values;
  for (std::size_t c = 0; c < to; ++c) {
    const float y = reference.filter(samples[c]);
    if (c >= from && c % step == 0) {
      if (!values.empty()) values += ',';
      core::AppendFixed2(values, y);
    }
  }
  std::string block = R"({"what":"ecg","ecgpos":)";
  core::AppendFixed2(block, double(from) * 1000.0 / 960.0);
  return block + R"(,"ecg":[)" + values + "]}";
}

FLAVOUR_TEST(PipelineBatch, EcgBlocksOf38SampleBatchesContinueEachOther) {
  PipelineRig<F> rig;
  rig.samples = Wave(76);
  rig.Batch(38);
  rig.Batch(38);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0], (ExpectedEcgBlock<F>(rig.samples, 0, 38, 4)));
  EXPECT_EQ(g_sent[1], (ExpectedEcgBlock<F>(rig.samples, 38, 76, 4)));
  EXPECT_TRUE(g_sent[0].starts_with(R"({"what":"ecg","ecgpos":0.00,"ecg":[)"));
  EXPECT_TRUE(g_sent[1].starts_with(R"({"what":"ecg","ecgpos":39.58,"ecg":[)"));
  EXPECT_EQ(Parse(g_sent[0])["ecg"].size(), 10u);  // samples 0, 4, ..., 36
  EXPECT_EQ(Parse(g_sent[1])["ecg"].size(), 9u);   // samples 40, 44, ..., 72
  EXPECT_EQ(rig.state.gCnt, 76);
}

FLAVOUR_TEST(PipelineBatch, BatchWithoutAThinnedSampleSendsNoEcgBlock) {
  PipelineRig<F> rig;
  rig.samples = Wave(46);
  rig.Batch(5);  // 0..4
  rig.Batch(3);  // 5, 6, 7
  ASSERT_EQ(g_sent.size(), 1u);
  rig.Batch(38);  // 8..45
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_TRUE(g_sent[1].starts_with(R"({"what":"ecg","ecgpos":8.33,"ecg":[)"));
  EXPECT_EQ(Parse(g_sent[1])["ecg"].size(), 10u);  // samples 8, 12, ..., 44
}

FLAVOUR_TEST(PipelineBatch, ThinningRateChoosesTheSamplesOfTheEcgBlock) {
  PipelineRig<F> rig;
  rig.samples = Wave(240);
  EXPECT_EQ(rig.pipeline.thinning().SetRate(960), 960);
  rig.Batch(38);
  EXPECT_EQ(rig.pipeline.thinning().SetRate(10), 10);  // every 96th sample
  rig.Batch(202);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0], (ExpectedEcgBlock<F>(rig.samples, 0, 38, 1)));
  EXPECT_EQ(g_sent[1], (ExpectedEcgBlock<F>(rig.samples, 38, 240, 96)));  // samples 96, 192
}

FLAVOUR_TEST(PipelineBatch, NothingIsTakenWithoutCallbackOrWhenFinished) {
  PipelineRig<F> rig;
  rig.samples = Wave(100);
  rig.state.cbProc = nullptr;
  rig.Batch(38);
  rig.state.cbProc = &Capture;
  rig.state.State = core::Finished;
  rig.Batch(38);
  EXPECT_EQ(rig.taken, 0u);
  EXPECT_EQ(rig.state.gCnt, 0);
  EXPECT_TRUE(g_sent.empty());
}

FLAVOUR_TEST(PipelineBatch, FailingCallbackDoesNotStopTheAcquisition) {
  PipelineRig<F> rig;
  rig.samples = Wave(76);
  rig.state.cbProc = [](const char*, std::int32_t) { throw std::runtime_error("host failed"); };
  EXPECT_NO_THROW(rig.Batch(38));
  rig.state.cbProc = &Capture;
  rig.Batch(38);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_TRUE(g_sent[0].starts_with(R"({"what":"ecg","ecgpos":39.58,)"));
}

// Spikes 780 samples apart put two beats exactly 812.5 ms apart (sample times are c * 1000/960).
FLAVOUR_TEST(PipelineBatch, HalfMillisecondIntervalRoundsAsTheFlavourSays) {
  PipelineRig<F> rig;
  rig.samples = SpikeTrain(4000, {480, 1440, 2400, 3180});
  rig.RunAll(38);
  const auto blocks = SentOfKind("rr");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["rr"][0], 1000.0);
  const double expected = F.halves == core::HalfRounding::AwayFromZero ? 813.0 : 812.0;
  EXPECT_EQ(blocks[1]["rr"][0], expected);
  EXPECT_DOUBLE_EQ(blocks[1]["rt"][0].get<double>() - blocks[0]["rt"][0].get<double>(), 812.5);
}

// 1920 samples are exactly 2000 ms: the beat at 4320 has no interval but is the reference of the
// beat at 5280.
FLAVOUR_TEST(PipelineBatch, TwoSecondGapGivesNoIntervalButAReference) {
  PipelineRig<F> rig;
  rig.samples = SpikeTrain(6000, {480, 1440, 2400, 4320, 5280});
  rig.RunAll(38);
  const auto blocks = SentOfKind("rr");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["rr"], nlohmann::json::array({1000.0}));
  EXPECT_EQ(blocks[1]["rr"], nlohmann::json::array({1000.0}));
  EXPECT_DOUBLE_EQ(blocks[1]["rt"][0].get<double>() - blocks[0]["rt"][0].get<double>(), 3000.0);
}

FLAVOUR_TEST(PipelineBatch, TwoBeatsInOneBatchShareOneBeatBlock) {
  PipelineRig<F> rig;
  rig.samples = SpikeTrain(3000, {480, 1440, 1920, 2400});
  rig.Batch(1200);  // beats of the first two spikes; only the second reports
  rig.Batch(1800);
  const auto blocks = SentOfKind("rr");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]["rr"], nlohmann::json::array({500.0, 500.0}));
  EXPECT_EQ(blocks[0]["rv"].size(), 2u);
  EXPECT_NE(g_sent.back().find(R"("rr":[500.00,500.00])"), std::string::npos);
}

}  // namespace
}  // namespace cardilo::pipeline::testing
