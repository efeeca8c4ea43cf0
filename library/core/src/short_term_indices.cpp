#include "cardilo/core/short_term_indices.h"

#include <cmath>
#include <cstdlib>

namespace cardilo::core {

ShortTermIndices ComputeShortTermIndices(const float* x, int m) {
  ShortTermIndices s;
  if (m < 2) return s;
  const int pairs = m - 1;
  double mean = 0, meanDiff = 0;
  for (int i = 0; i < m; ++i) mean += x[i];
  mean /= m;
  int over50 = 0;
  double squaredDiffs = 0;
  for (int i = 1; i < m; ++i) {
    const double d = static_cast<double>(x[i]) - static_cast<double>(x[i - 1]);
    meanDiff += d;
    squaredDiffs += d * d;
    if (std::fabs(d) > 50.0) ++over50;
  }
  meanDiff /= pairs;
  double diffVariance = 0, variance = 0;
  for (int i = 1; i < m; ++i) {
    const double d = static_cast<double>(x[i]) - static_cast<double>(x[i - 1]) - meanDiff;
    diffVariance += d * d;
  }
  // Over the m - 1 differences: then SD1^2 <= 2 SDNN^2 for every series (the sum of the squared
  // differences is at most four times that of the deviations), so SD2 is always real. With
  // divisor m - 2 an alternating series would make it imaginary.
  diffVariance /= pairs;
  for (int i = 0; i < m; ++i) {
    const double d = static_cast<double>(x[i]) - mean;
    variance += d * d;
  }
  variance /= m - 1;  // SDNN squared

  const double sd1Squared = diffVariance / 2.0;
  s.rmssd = static_cast<float>(std::sqrt(squaredDiffs / pairs));
  s.pnn50 = static_cast<float>(100.0 * over50 / pairs);
  s.sd1 = static_cast<float>(std::sqrt(sd1Squared));
  // A difference of rounding below zero is a zero.
  s.sd2 = static_cast<float>(std::sqrt(std::fmax(0.0, 2.0 * variance - sd1Squared)));
  return s;
}

}  // namespace cardilo::core
