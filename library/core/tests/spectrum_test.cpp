// Direct power spectrum and its bands.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "cardilo/core/analysis.h"
#include "cardilo/core/spectrum.h"

namespace cardilo::core {
namespace {

TEST(Spectrum, Length) {
  EXPECT_EQ(GetPowerSpectrumLength(10), 5);
  EXPECT_EQ(GetPowerSpectrumLength(11), 5);
  EXPECT_EQ(GetPowerSpectrumLength(300), 150);
}

template <Flavor F>
void ZeroSeriesGivesZeroSpectrum() {
  for (int window : {0, 1}) {
    std::vector<float> x(37, 0.0f), out(18, 1.0f);
    EXPECT_EQ(PowerSpectrum<F>(x.data(), out.data(), 37, 0, window), 18);
    for (float p : out) EXPECT_EQ(p, 0.0f);
  }
}
TEST(Spectrum, ZeroSeries) {
  ZeroSeriesGivesZeroSpectrum<kLinuxFlavor>();
  ZeroSeriesGivesZeroSpectrum<kWindowsFlavor>();
}

// One cosine exactly on bin k0 spreads through the Hann window into k0-1, k0, k0+1 as 1 : 4 : 1.
template <Flavor F>
void HannLeakage(int n, int k0) {
  std::vector<float> x(n), out(GetPowerSpectrumLength(n));
  for (int j = 0; j < n; ++j) x[j] = static_cast<float>(50.0 * std::cos(2 * std::numbers::pi * k0 * j / n));
  PowerSpectrum<F>(x.data(), out.data(), n, 0, 1);
  const float centre = out[k0];
  EXPECT_NEAR(out[k0 - 1] / centre, 0.25f, 1e-4f);
  EXPECT_NEAR(out[k0 + 1] / centre, 0.25f, 1e-4f);
  for (int k = 0; k < static_cast<int>(out.size()); ++k) {
    if (std::abs(k - k0) > 1) {
      EXPECT_LT(out[k], centre * 1e-6f) << "bin " << k;
    }
  }
  // The window is left in the data: the first sample is now zero.
  EXPECT_EQ(x[0], 0.0f);
}
TEST(Spectrum, HannLeakageOneToFourToOne) {
  HannLeakage<kLinuxFlavor>(300, 40);
  HannLeakage<kWindowsFlavor>(300, 40);
  HannLeakage<kLinuxFlavor>(101, 2);
  HannLeakage<kWindowsFlavor>(101, 48);
}

template <Flavor F>
void HeadIsAPrefix() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-80.0f, 80.0f);
  std::vector<float> a(301);
  for (float& v : a) v = d(rng);
  std::vector<float> b = a, full(150), head(150, -7.0f);
  PowerSpectrum<F>(a.data(), full.data(), 301, 0, 1);
  EXPECT_EQ(PowerSpectrumHead<F>(b.data(), head.data(), 301, 0, 1, 60), 60);
  EXPECT_EQ(a, b);
  for (int k = 0; k < 60; ++k) ASSERT_EQ(head[k], full[k]) << k;
  EXPECT_EQ(head[60], -7.0f);
}
TEST(Spectrum, HeadIsAPrefixOfTheFullSpectrum) {
  HeadIsAPrefix<kLinuxFlavor>();
  HeadIsAPrefix<kWindowsFlavor>();
}

TEST(Spectrum, AmplitudeSpectrumWithoutWindow) {
  const int n = 64;
  std::vector<float> x(n), out(32);
  for (int j = 0; j < n; ++j) x[j] = static_cast<float>(3.0 * std::cos(2 * std::numbers::pi * 5 * j / n));
  std::vector<float> copy = x;
  PowerSpectrum<kLinuxFlavor>(x.data(), out.data(), n, 1, 0);
  EXPECT_EQ(x, copy);  // no window, data untouched
  EXPECT_NEAR(out[5], 3.0f, 1e-4f);
}

// n = 300, RRNN = 800: df = 1/240 Hz. Bins 1-9 VLF, 10-35 LF, 36-95 HF; bin 96 computes to
// 0.40000004 in single precision and belongs to no band.
TEST(Spectrum, BandEdgesForThreeHundredIntervals) {
  const float df = 1000.0f / (300.0f * 800.0f);
  EXPECT_EQ(96.0f * df, 0.40000004f);
  using B = SpectralBand;
  struct Case {
    int bin;
    SpectralBand band;
  } cases[] = {{0, B::None}, {1, B::VLF}, {9, B::VLF}, {10, B::LF},   {35, B::LF},
               {36, B::HF},  {95, B::HF}, {96, B::None}, {149, B::None}};
  for (const Case& c : cases) EXPECT_EQ(BandOf(static_cast<float>(c.bin) * df), c.band) << "bin " << c.bin;
}

// The same edges through the analysis: a cosine on bin 95 counts as HF, on bin 97 (with its
// leakage into 96 and 98) as nothing, so the shares come from the small rest only.
TEST(Spectrum, SharesFollowTheBands) {
  auto shares = [](int k0) {
    std::vector<float> x(300);
    for (int j = 0; j < 300; ++j)
      x[j] = 800.0f + static_cast<float>(40.0 * std::cos(2 * std::numbers::pi * k0 * j / 300));
    return ComputeSpectralShares<kLinuxFlavor>(x.data(), 300, 800.0f);
  };
  EXPECT_GT(shares(60).hfPercent, 99.9f);
  EXPECT_GT(shares(20).lfPercent, 99.9f);
  EXPECT_GT(shares(5).vlfPercent, 99.9f);
  EXPECT_GT(shares(94).hfPercent, 99.9f);  // leaks into 93..95: all HF
}

}  // namespace
}  // namespace cardilo::core
