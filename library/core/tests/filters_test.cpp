// Filter recursion, the fixed tables and the Butterworth design that reproduces them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cardilo/core/butterworth.h"
#include "cardilo/core/ecg_filters.h"
#include "cardilo/core/iir_filter.h"

namespace cardilo::core {
namespace {

TEST(IIRFilter, UnitStepThroughBothFixedFilters) {
  BSFilter_50 bs;
  LPFilter_35 lp;
  const double bsExpected[] = {0.952567123954072, 0.86496333600968, 0.795769507688806,
                               0.751373578098088, 0.735195826441913};
  const double lpExpected[] = {0.0107205905266971, 0.0491679694463213, 0.113909188150683,
                               0.191711066357041, 0.273497090286526};
  for (int i = 0; i < 5; ++i) {
    double b = bs.filter(1.0);
    EXPECT_NEAR(b, bsExpected[i], 1e-14) << i;
    EXPECT_NEAR(lp.filter(b), lpExpected[i], 1e-15) << i;
  }
  double b = 0, l = 0;
  for (int i = 5; i < 2000; ++i) l = lp.filter(b = bs.filter(1.0));
  EXPECT_NEAR(b, 1.0, 1e-12);
  EXPECT_NEAR(l, 1.0, 1e-12);
}

TEST(IIRFilter, FirstOutputIsGainTimesInput) {
  BSFilter_50 bs;
  LPFilter_35 lp;
  EXPECT_EQ(bs.filter(-3.5), bs.gain * -3.5);
  EXPECT_EQ(lp.filter(250.0), lp.gain * 250.0);
}

TEST(IIRFilter, MainsResidueOfBandStop) {
  BSFilter_50 bs;
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    double y = bs.filter(std::sin(2 * std::numbers::pi * 50.0 * i / 960.0));
    if (i >= 10000) worst = std::max(worst, std::fabs(y));
  }
  EXPECT_LT(worst, 1e-5);
}

struct TableCase {
  const char* name;
  FilterDesign design;
  double designGain;  // 0 = not printed
  IIRFilterBase table;
};

IIRFilterBase Table(int n, double gain, std::initializer_list<double> x, std::initializer_list<double> y) {
  IIRFilterBase f;
  f.numberOfCoefficients = n;
  f.gain = gain;
  std::copy(x.begin(), x.end(), f.xcoeffs);
  std::copy(y.begin(), y.end(), f.ycoeffs);
  return f;
}

// The design reproduces every printed table to the digits printed (15 significant).
TEST(ButterworthDesign, ReproducesTheFourTables) {
  const TableCase cases[] = {
      {"band-stop 45-55.5", {FilterResponse::BandStop, 2, 960, 45, 55.5}, 1.0497947859559, BSFilter_50()},
      {"low-pass 35", {FilterResponse::LowPass, 2, 960, 35, 0}, 88.853978853303, LPFilter_35()},
      {"band-stop 44-56",
       {FilterResponse::BandStop, 2, 960, 44, 56},
       0,
       Table(4, 0.945976856002794, {1, -3.79064296633182, 5.59224352455023, -3.79064296633182},
             {-0.894874344616636, 3.48623705897968, -5.28721231474493, 3.68548397205966})},
      {"low-pass 36",
       {FilterResponse::LowPass, 2, 960, 36, 0},
       0,
       Table(2, 0.0118576826432411, {1, 2}, {-0.716633873504158, 1.66920314293119})},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    IIRFilterBase d = DesignButterworth(c.design);
    ASSERT_EQ(d.numberOfCoefficients, c.table.numberOfCoefficients);
    auto near = [](double got, double want) { EXPECT_NEAR(got, want, std::fabs(want) * 2e-14 + 1e-15); };
    near(d.gain, c.table.gain);
    for (int i = 0; i < d.numberOfCoefficients; ++i) {
      near(d.xcoeffs[i], c.table.xcoeffs[i]);
      near(d.ycoeffs[i], c.table.ycoeffs[i]);
    }
    if (c.designGain != 0) near(ButterworthDesignGain(c.design), c.designGain);
  }
}

double MagnitudeDb(IIRFilterBase f, double hz) {
  double peak = 0;
  for (int i = 0; i < 40000; ++i) {
    double y = f.filter(std::sin(2 * std::numbers::pi * hz * i / 960.0));
    if (i >= 30000) peak = std::max(peak, std::fabs(y));
  }
  return 20 * std::log10(peak);
}

TEST(ButterworthDesign, WindowsFiltersHaveTheirCorners) {
  EXPECT_NEAR(MagnitudeDb(MakeMainsFilter<kWindowsFlavor>(), 44), -3.01, 0.02);
  EXPECT_NEAR(MagnitudeDb(MakeMainsFilter<kWindowsFlavor>(), 56), -3.01, 0.02);
  EXPECT_NEAR(MagnitudeDb(MakeMainsFilter<kWindowsFlavor>(), 50), -49.5, 0.5);
  EXPECT_NEAR(MagnitudeDb(MakeLowPassFilter<kWindowsFlavor>(), 36), -3.01, 0.02);
}

TEST(ButterworthDesign, BandPassPassesItsCentreAndStopsDc) {
  IIRFilterBase bp = DesignButterworth({FilterResponse::BandPass, 2, 960, 5, 26});
  EXPECT_EQ(bp.numberOfCoefficients, 4);
  // Normalised at the mean of the edges, which lies a little off the true peak of the band.
  const double peakHz = 960 / std::numbers::pi *
                        std::atan(std::sqrt(std::tan(std::numbers::pi * 5 / 960) * std::tan(std::numbers::pi * 26 / 960)));
  EXPECT_NEAR(MagnitudeDb(bp, 15.5), 0.0, 1e-3);
  EXPECT_NEAR(MagnitudeDb(bp, 5) - MagnitudeDb(bp, peakHz), -3.01, 0.01);
  EXPECT_NEAR(MagnitudeDb(bp, 26) - MagnitudeDb(bp, peakHz), -3.01, 0.01);
  double y = 0;
  for (int i = 0; i < 20000; ++i) y = bp.filter(100.0);
  EXPECT_NEAR(y, 0.0, 1e-9);
}

TEST(ButterworthDesign, RefusesImpossibleDesigns) {
  EXPECT_THROW(DesignButterworth({FilterResponse::LowPass, 0, 960, 35, 0}), std::invalid_argument);
  EXPECT_THROW(DesignButterworth({FilterResponse::LowPass, 9, 960, 35, 0}), std::invalid_argument);
  EXPECT_THROW(DesignButterworth({FilterResponse::LowPass, 2, 960, 480, 0}), std::invalid_argument);
  EXPECT_THROW(DesignButterworth({FilterResponse::BandStop, 2, 960, 56, 44}), std::invalid_argument);
}

TEST(EcgFilterChain, LinuxUsesTheFixedTables) {
  EcgFilterChain<kLinuxFlavor> chain;
  BSFilter_50 bs;
  LPFilter_35 lp;
  for (int i = 0; i < 100; ++i) {
    float x = static_cast<float>(i % 7) * 13.25f;
    ASSERT_EQ(chain.filter(x), static_cast<float>(lp.filter(bs.filter(x))));
  }
}

}  // namespace
}  // namespace cardilo::core
