#include "cardilo/simulator/signal_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>

namespace cardilo::simulator {
namespace {

std::vector<double> Take(SignalSource& source, std::size_t n) {
  std::vector<double> v(n);
  for (auto& x : v) x = source.Next();
  return v;
}

// R peaks: the largest sample of each run above half the R amplitude.
std::vector<std::size_t> Peaks(const std::vector<double>& v, double level) {
  std::vector<std::size_t> peaks;
  for (std::size_t i = 0; i < v.size();) {
    if (v[i] <= level) { ++i; continue; }
    std::size_t best = i;
    for (; i < v.size() && v[i] > level; ++i) if (v[i] > v[best]) best = i;
    peaks.push_back(best);
  }
  return peaks;
}

TEST(SyntheticEcg, PeaksFollowTheDeclaredIntervals) {
  SyntheticEcgConfig config;
  config.heartRate = 75;
  config.hrvMs = 50;
  config.seed = 42;
  SyntheticEcg ecg(config);
  const auto samples = Take(ecg, 960 * 60);
  const auto peaks = Peaks(samples, config.amplitude / 2);
  ASSERT_GT(peaks.size(), 60u);
  EXPECT_NEAR(double(peaks[0]) / kSampleRate, SyntheticEcg::kFirstPeakSeconds, 0.003);

  RrSequence truth(config);
  std::vector<double> rr;
  for (std::size_t k = 1; k < peaks.size(); ++k) {
    const double measured = double(peaks[k] - peaks[k - 1]) * 1000.0 / kSampleRate;
    const double expected = truth.NextMs();
    EXPECT_NEAR(measured, expected, 3.2) << "beat " << k;  // three samples at most
    rr.push_back(measured);
  }
  const double mean = std::accumulate(rr.begin(), rr.end(), 0.0) / double(rr.size());
  double var = 0;
  for (double x : rr) var += (x - mean) * (x - mean);
  EXPECT_NEAR(mean, 800.0, 40.0);
  EXPECT_NEAR(std::sqrt(var / double(rr.size())), 50.0, 20.0);
  for (std::size_t p : peaks) {
    EXPECT_GT(samples[p], 0.85 * config.amplitude);
    EXPECT_LT(samples[p], 1.15 * config.amplitude);
  }
}

TEST(SyntheticEcg, SameSeedSameSignal) {
  SyntheticEcgConfig a;
  SyntheticEcgConfig b = a;
  b.seed = 2;
  SyntheticEcg x(a), y(a), z(b);
  const auto vx = Take(x, 5000);
  EXPECT_EQ(vx, Take(y, 5000));
  EXPECT_NE(vx, Take(z, 5000));
  SyntheticEcgConfig still = a;
  still.hrvMs = 0;
  RrSequence steady(still);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(steady.NextMs(), 60000.0 / 70.0);
}

class RecordFile : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::vector<std::int16_t>& samples) {
    path_ = std::filesystem::temp_directory_path() /
            ("cardilo-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".i16");
    std::ofstream out(path_, std::ios::binary);
    for (std::int16_t s : samples) {
      const auto u = std::uint16_t(s);
      out.put(char(u & 0xFF));
      out.put(char(u >> 8));
    }
    return path_;
  }
  void TearDown() override {
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  std::filesystem::path path_;
};

TEST_F(RecordFile, ResamplesLinearlyAndLoops) {
  RecordConfig config;
  config.path = Write({0, 100, 200, -300});
  config.sampleRate = 480;  // two output samples per record sample
  config.gain = 2;
  RecordedEcg ecg(config);
  EXPECT_EQ(ecg.recordSamples(), 4u);
  const std::vector<double> expected = {0, 100, 200, 300, 400, -100, -600, -300, 0, 100};
  EXPECT_EQ(Take(ecg, expected.size()), expected);

  config.startSeconds = 2.0 / 480;
  RecordedEcg later(config);
  EXPECT_EQ(later.Next(), 400);
}

TEST_F(RecordFile, UnreadableRecordsAreRefused) {
  RecordConfig config;
  config.path = "/nonexistent/cardilo.i16";
  EXPECT_THROW(RecordedEcg{config}, std::runtime_error);
  config.path = Write({});
  EXPECT_THROW(RecordedEcg{config}, std::runtime_error);
  config.path = Write({1});
  config.sampleRate = 0;
  EXPECT_THROW(RecordedEcg{config}, std::runtime_error);
}

TEST(RecordedEcg, ShippedRecordHasItsBeats) {
  RecordConfig config;
  config.path = std::filesystem::path(CARDILO_SIMULATOR_DATA_DIR) / "qtdb_sel16265.i16";
  config.sampleRate = 250;
  RecordedEcg ecg(config);
  EXPECT_EQ(ecg.recordSamples(), 224999u);
  // Ten seconds at 68.8 bpm mean: R peaks of several hundred units, 9 to 14 of them.
  const auto samples = Take(ecg, 9600);
  const double top = *std::max_element(samples.begin(), samples.end());
  EXPECT_GT(top, 200);
  const auto peaks = Peaks(samples, top / 2);
  EXPECT_GE(peaks.size(), 9u);
  EXPECT_LE(peaks.size(), 14u);
}

}  // namespace
}  // namespace cardilo::simulator
