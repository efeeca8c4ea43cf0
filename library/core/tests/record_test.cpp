// Regression on a recorded ECG (MIT-BIH record 100, first 300 s, see data/README.md): the whole
// per-sample path and the analysis of both flavours, checked against the reference beat
// annotations and against their golden results text, so that a change of any printed digit shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cardilo/core.h"

namespace cardilo::core {
namespace {

const std::string kData = CORE_TEST_DATA_DIR;
constexpr double kRecordRate = 360.0;

std::vector<float> LoadSamples() {
  std::ifstream in(kData + "/mitdb_100_300s.i16", std::ios::binary);
  std::vector<float> s;
  unsigned char b[2];
  while (in.read(reinterpret_cast<char*>(b), 2))
    s.push_back(static_cast<float>(static_cast<std::int16_t>(b[0] | (b[1] << 8))));
  return s;
}

// Reference beat times in ms.
std::vector<double> LoadBeats() {
  std::ifstream in(kData + "/mitdb_100_300s.beats.tsv");
  std::vector<double> t;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    long sample;
    std::string code;
    int isBeat;
    if (f >> sample >> code >> isBeat && isBeat == 1) t.push_back(sample * 1000.0 / kRecordRate);
  }
  return t;
}

struct Run {
  std::vector<float> beatTimes;  // R_Time of every beat the detector reported with a predecessor
  std::vector<float> intervals;  // what the pipeline would collect
  std::string results;
};

// The record resampled to 960 Hz by linear interpolation, then the pipeline's per-sample steps.
template <Flavor F>
Run RunRecord(const std::vector<float>& record) {
  EcgFilterChain<F> filters;
  BasicPulseFinder<F> pf(960.0f);
  Run run;
  float prev = kNoPreviousBeat;
  const auto samples = static_cast<std::int32_t>((record.size() - 1) * 960 / 360);
  for (std::int32_t c = 0; c < samples; ++c) {
    const double pos = c * (kRecordRate / 960.0);
    const auto i = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(i);
    const float x = static_cast<float>(record[i] * (1.0 - frac) + record[i + 1] * frac);
    const float y = filters.filter(x);
    if (!pf.put(y, SampleTimeMs(c))) continue;
    const float t = pf.R_Time;
    run.beatTimes.push_back(t);
    if (auto rr = BeatInterval<F>(t, prev)) run.intervals.push_back(*rr);
    prev = t;
  }
  run.results = ResultsMessage(Cardilo<F>(run.intervals));
  return run;
}

// Share of `want` times that have a `have` time within the window.
double Matched(const std::vector<double>& want, const std::vector<float>& have, double windowMs) {
  std::size_t hit = 0, j = 0;
  for (double w : want) {
    while (j < have.size() && have[j] < w - windowMs) ++j;
    if (j < have.size() && std::fabs(have[j] - w) <= windowMs) ++hit;
  }
  return want.empty() ? 0.0 : static_cast<double>(hit) / static_cast<double>(want.size());
}

std::string Expected(const char* pulse, const char* pulsef, int pars, int fsIndex) {
  return std::string(R"({"what":"results","pulse":)") + pulse + R"(,"pulsef":)" + pulsef +
         R"(,"pars":)" + std::to_string(pars) + R"(,"pars_text":")" + PARSStateText(pars) +
         R"(","fs_index":)" + std::to_string(fsIndex) + R"(,"fs_text":")" + Cardilo_GetFS(fsIndex - 1) + "\"}";
}

template <Flavor F>
void CheckRecord(const std::string& expectedResults) {
  const std::vector<float> record = LoadSamples();
  ASSERT_EQ(record.size(), 108000u);
  std::vector<double> reference = LoadBeats();
  ASSERT_EQ(reference.size(), 371u);
  // The filters' start-up and the detector's first threshold block are not judged.
  std::erase_if(reference, [](double t) { return t < 2000.0; });

  Run run = RunRecord<F>(record);
  std::vector<double> detected(run.beatTimes.begin(), run.beatTimes.end());
  std::vector<float> referenceF(reference.begin(), reference.end());
  EXPECT_GE(Matched(reference, run.beatTimes, 75.0), 0.99);  // sensitivity
  EXPECT_GE(Matched(detected, referenceF, 75.0), 0.99);      // positive predictivity
  EXPECT_EQ(run.results, expectedResults);

  // The reference beats themselves give the same pulse and grid cell.
  std::vector<float> referenceIntervals;
  for (std::size_t k = 1; k < reference.size(); ++k)
    referenceIntervals.push_back(std::round(static_cast<float>(reference[k] - reference[k - 1])));
  auto fromReference = AnalyseIntervals<F>(referenceIntervals);
  auto fromDetector = AnalyseIntervals<F>(run.intervals);
  ASSERT_TRUE(fromReference && fromDetector);
  EXPECT_EQ(fromDetector->pulse, fromReference->pulse);
  EXPECT_EQ(fromDetector->fsIndex, fromReference->fsIndex);
  EXPECT_NEAR(fromDetector->RRNN, fromReference->RRNN, 2.0f);
}

TEST(RecordedEcg, LinuxFlavour) {
  CheckRecord<kLinuxFlavor>(Expected("74", "74.307381", 1, 13));
}

TEST(RecordedEcg, WindowsFlavour) {
  CheckRecord<kWindowsFlavor>(Expected("74", "74.26", 1, 13));
}

}  // namespace
}  // namespace cardilo::core
