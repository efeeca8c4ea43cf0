// A measurement through the pipeline: start notice, collection, end by count or duration,
// results, and long runs of the sample clock.
#include <charconv>

#include "pipeline_rig.h"

namespace cardilo::pipeline::testing {
namespace {

// Spikes every `period` samples from sample 480 on: one beat each, the first two without interval.
std::vector<std::size_t> Beats(std::size_t count, std::size_t period) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < count; ++i) at.push_back(480 + i * period);
  return at;
}

FLAVOUR_TEST(PipelineMeasurement, CountModeEndsInTheBatchOfTheHundredthInterval) {
  PipelineRig<F> rig;
  rig.state.g_mode = 7;  // any non-zero mode ends by count
  rig.state.MaxRRCount = 100;
  rig.state.State = core::Measuring;
  // 102 beats give 100 intervals of 800 ms; ten more beats follow that must not be collected.
  rig.samples = SpikeTrain(480 + 112 * 768 + 100, Beats(112, 768));
  const int ended = rig.RunAll(38);

  EXPECT_EQ(ended, 1);
  EXPECT_EQ(rig.state.State.load(), core::Finished);
  ASSERT_GE(g_sent.size(), 3u);
  EXPECT_EQ(g_sent.front(), R"({"what":"info","info":"start"})");
  EXPECT_EQ(Parse(g_sent[1])["what"], "ecg");
  ASSERT_EQ(rig.state.RRList.size(), 100u);

  // The batch that sent the results is the one whose beat block carries the 100th interval.
  const auto beatBlocks = SentOfKind("rr");
  std::size_t intervals = 0;
  for (const auto& b : beatBlocks) intervals += b["rr"].size();
  EXPECT_EQ(intervals, 100u);
  // That batch ends with the beat block, the results and their details; nothing follows.
  EXPECT_EQ(Parse(g_sent[g_sent.size() - 3])["what"], "rr");
  const auto results = Parse(g_sent[g_sent.size() - 2]);
  EXPECT_EQ(results["pulse"], 75.0);  // 60000 / 800
  EXPECT_TRUE(results.contains("fs_text"));
  const auto details = Parse(g_sent.back());
  EXPECT_EQ(details["what"], "details");
  EXPECT_EQ(details["received"], 100);
  EXPECT_EQ(details["accepted"], 100);
  EXPECT_EQ(details["rrnn"], 800.0);
  EXPECT_EQ(details["hr"], 75.0);
  EXPECT_EQ(details["rmssd"], 0.0);
  EXPECT_EQ(details["pairs"], 99);
  // The series it carries is the one the beat blocks sent since the start notice.
  std::vector<double> sentIntervals;
  for (const auto& b : beatBlocks)
    for (double rr : b["rr"]) sentIntervals.push_back(rr);
  EXPECT_EQ(details["rr"], nlohmann::json(sentIntervals));
  EXPECT_TRUE(details["sync_errors"].is_null()) << "this pipeline's device layer counts no link errors";
  // Finished: the rest of the script stays untouched.
  EXPECT_LT(rig.state.gCnt, static_cast<std::int32_t>(480 + 102 * 768 + 200));
}

// A device layer that counts link errors: the details carry those since the start notice, not the
// ones before it.
std::uint64_t g_linkErrors = 0;
std::uint64_t ScriptedLinkErrors() { return g_linkErrors; }

FLAVOUR_TEST(PipelineMeasurement, DetailsCountTheLinkErrorsSinceTheStart) {
  PipelineRig<F> rig(&ScriptedLinkErrors);
  rig.state.g_mode = core::ByCount;
  rig.state.MaxRRCount = 100;
  rig.samples = SpikeTrain(480 + 104 * 768, Beats(104, 768));
  g_linkErrors = 40;
  rig.Batch(38);  // ready: before the measurement
  g_linkErrors = 61;
  rig.state.State = core::Measuring;
  bool ended = false;
  std::uint64_t atLastBatch = 0;
  while (!ended && rig.taken < rig.samples.size()) {
    atLastBatch = g_linkErrors;
    ended = rig.Batch(38);
    g_linkErrors += 7;  // one damaged frame in every batch
  }
  ASSERT_TRUE(ended);
  const auto details = Parse(g_sent.back());
  ASSERT_EQ(details["what"], "details");
  EXPECT_EQ(details["sync_errors"], atLastBatch - 61);
  g_linkErrors = 0;
}

FLAVOUR_TEST(PipelineMeasurement, DurationModeEndsOnTheMeasurementClockEvenWithoutSamples) {
  constexpr bool ticks = F.clock == core::MeasureClock::TickMilliseconds;
  const std::int64_t unit = ticks ? 1000 : 1;
  PipelineRig<F> rig;
  rig.state.g_mode = core::ByDuration;
  rig.state.TestDuration = 60;
  rig.state.State = core::Measuring;
  g_now = 4'000'000'000;  // close to the 32-bit wrap of the tick count
  rig.Batch(0);
  EXPECT_EQ(g_sent, std::vector<std::string>{R"({"what":"info","info":"start"})"});
  EXPECT_EQ(static_cast<std::int64_t>(rig.state.StartTime), g_now);

  g_now += 60 * unit - 1;
  EXPECT_FALSE(rig.Batch(0));
  g_now += 1;
  if (ticks) g_now %= std::int64_t{1} << 32;  // the tick count wrapped meanwhile
  EXPECT_TRUE(rig.Batch(0));
  ASSERT_EQ(g_sent.size(), 2u);
  // No interval was collected: the results carry the notice of too few intervals, and no
  // details follow them.
  EXPECT_EQ(g_sent[1], core::ResultsMessage(core::kTooFewIntervalsMembers));
  g_now = 1'700'000'000;
}

FLAVOUR_TEST(PipelineMeasurement, ReadyStateShowsBeatsButCollectsNothing) {
  PipelineRig<F> rig;
  rig.samples = SpikeTrain(480 + 10 * 768, Beats(10, 768));
  rig.RunAll(38);
  EXPECT_EQ(SentOfKind("rr").size(), 8u);
  EXPECT_TRUE(rig.state.RRList.empty());
  EXPECT_TRUE(SentOfKind("info").empty());
  EXPECT_EQ(rig.state.State.load(), core::Ready);
}

FLAVOUR_TEST(PipelineMeasurement, WhoEmptiesTheIntervalListAtStart) {
  PipelineRig<F> rig;
  rig.state.RRList = {900.0f, 910.0f};  // left from an earlier measurement
  rig.state.State = core::Measuring;
  rig.Batch(0);
  // Linux empties the list in the start entry, Windows at the first batch after start.
  EXPECT_EQ(rig.state.RRList.empty(), !F.startClearsIntervals);
}

double NumberAfter(const std::string& text, std::string_view key) {
  const std::size_t at = text.find(key) + key.size();
  double value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return value;
}

// One hour without a new open: 3,456,000 samples. Positions and beat times keep increasing.
FLAVOUR_TEST(PipelineMeasurement, OneHourOfSamplesKeepsTimesIncreasing) {
  constexpr std::size_t kHour = 3'456'000;
  PipelineRig<F> rig;
  std::vector<std::size_t> spikes;
  for (std::size_t at = 480; at + 10 < kHour; at += 787) spikes.push_back(at);
  rig.samples = SpikeTrain(kHour, spikes);

  double lastPosition = -1, lastBeat = -1;
  std::size_t ecgBlocks = 0, beats = 0;
  while (rig.taken < rig.samples.size()) {
    g_sent.clear();
    rig.Batch(38);
    for (const auto& text : g_sent) {
      // Read the numbers straight from the text: a full parse of 90,000 messages is slow.
      if (text.starts_with(R"({"what":"ecg","ecgpos":)")) {
        const double position = NumberAfter(text, R"("ecgpos":)");
        ASSERT_GT(position, lastPosition);
        lastPosition = position;
        ++ecgBlocks;
      } else if (text.starts_with(R"({"what":"rr")")) {
        const auto block = Parse(text);
        for (double t : block["rt"]) {
          ASSERT_GT(t, lastBeat);
          lastBeat = t;
          ++beats;
        }
      }
    }
  }
  EXPECT_EQ(rig.state.gCnt, static_cast<std::int32_t>(kHour));
  EXPECT_EQ(ecgBlocks, kHour / 38 + 1);
  EXPECT_NEAR(lastPosition, 3'600'000.0, 50.0);
  EXPECT_NEAR(lastBeat, 3'600'000.0, 1000.0);
  EXPECT_GE(beats, spikes.size() - 3);
}

// A stream held open for weeks: the sample clock passes 2^31 samples (about 26 days) without
// turning negative; positions below it are those of a 32-bit count, and a count measurement still ends.
FLAVOUR_TEST(PipelineMeasurement, SampleClockPassesTwoToTheThirtyOne) {
  constexpr std::int64_t kBoundary = std::int64_t{1} << 31;
  PipelineRig<F> rig;
  rig.state.gCnt = kBoundary - 38;
  rig.state.g_mode = core::ByCount;
  rig.state.MaxRRCount = 100;
  rig.state.State = core::Measuring;
  rig.samples = SpikeTrain(480 + 104 * 768, Beats(104, 768));

  rig.Batch(38);
  rig.Batch(38);
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_TRUE(g_sent[1].starts_with(R"({"what":"ecg","ecgpos":2236962093.75,"ecg":[)")) << g_sent[1];
  EXPECT_TRUE(g_sent[2].starts_with(R"({"what":"ecg","ecgpos":2236962133.33,"ecg":[)")) << g_sent[2];
  EXPECT_EQ(rig.state.gCnt, kBoundary + 38);

  EXPECT_EQ(rig.RunAll(38), 1) << "the count measurement ends";
  EXPECT_EQ(rig.state.RRList.size(), 100u);
  for (const auto& block : SentOfKind("rr")) {
    for (double rr : block["rr"]) EXPECT_EQ(rr, 800.0);
    for (double t : block["rt"]) EXPECT_GT(t, 2236962093.75);
  }
}

// A day into one open a float step of the sample clock is 8 ms; a measurement started then still
// measures its intervals to the ms, and its beat blocks still report the sample clock.
FLAVOUR_TEST(PipelineMeasurement, AfterADayOfOneOpenIntervalsStayExact) {
  constexpr std::int64_t kDay = std::int64_t{24} * 3600 * 960;
  PipelineRig<F> rig;
  rig.state.gCnt = kDay;
  rig.state.g_mode = core::ByCount;
  rig.state.MaxRRCount = 100;
  rig.state.State = core::Measuring;
  rig.samples = SpikeTrain(480 + 110 * 787, Beats(110, 787));  // 819.79 ms apart
  EXPECT_EQ(rig.RunAll(38), 1);
  ASSERT_EQ(rig.state.RRList.size(), 100u);
  double last = 0;
  for (const auto& block : SentOfKind("rr")) {
    for (double rr : block["rr"]) EXPECT_EQ(rr, 820.0);
    for (double t : block["rt"]) {
      EXPECT_GT(t, last);
      EXPECT_NEAR(t, 86'400'000.0, 100'000.0);
      last = t;
    }
  }
}

}  // namespace
}  // namespace cardilo::pipeline::testing
