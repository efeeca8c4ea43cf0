#pragma once
// Rounding to whole numbers with an explicit rule for exact halves; independent of the
// floating-point environment.
#include <cmath>

#include "cardilo/core/flavor.h"

namespace cardilo::core {

inline double RoundHalf(double x, HalfRounding rule) {
  if (rule == HalfRounding::AwayFromZero) return std::round(x);
  double lower = std::floor(x);
  double diff = x - lower;  // exact for every double
  if (diff < 0.5) return lower;
  if (diff > 0.5) return lower + 1.0;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

inline float RoundHalf(float x, HalfRounding rule) {
  return static_cast<float>(RoundHalf(static_cast<double>(x), rule));
}

}  // namespace cardilo::core
