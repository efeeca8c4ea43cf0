#pragma once
// Recursive (IIR) filters applied to every ECG sample at 960 Hz.
#include <cstdint>
#include <utility>

namespace cardilo::core {

// A direct-form recursion over N coefficient pairs:
//   y(n) = x'(n) + sum xcoeffs[i]*x'(n-N+i) + sum ycoeffs[i]*y(n-N+i),  x' = gain*x.
// Plain data, no virtual operations; histories are fixed arrays, filtering allocates nothing.
class IIRFilterBase {
 public:
  static constexpr std::int32_t maxNumberOfCoefficients = 16;

  IIRFilterBase();

  // Filters one sample and returns the output. The order of the sums is part of the result.
  double filter(double x) {
    switch (numberOfCoefficients) {  // the orders in use get an unrolled copy of the same steps
      case 2: return Step<2>(x);
      case 4: return Step<4>(x);
      default: return StepGeneric(x);
    }
  }

  std::int32_t numberOfCoefficients;       // N (number of poles), 0..16
  double gain;                             // applied to each input: 1 / design gain
  double xv[maxNumberOfCoefficients + 1];  // input history, xv[N] newest
  double yv[maxNumberOfCoefficients + 1];  // output history
  double xcoeffs[maxNumberOfCoefficients]; // coefficient of xv[N] is 1 and not stored
  double ycoeffs[maxNumberOfCoefficients]; // feedback, sign already inverted

 private:
  // One recursion step for a number of coefficient pairs known at compile time, written out
  // without loops (a shifting loop would otherwise become a memmove call per sample).
  template <std::int32_t N>
  double Step(double x) {
    return StepUnrolled(x, std::make_integer_sequence<std::int32_t, N>{});
  }
  template <std::int32_t... I>
  double StepUnrolled(double x, std::integer_sequence<std::int32_t, I...>) {
    constexpr std::int32_t n = sizeof...(I);
    ((xv[I] = xv[I + 1], yv[I] = yv[I + 1]), ...);
    double a = gain * x;
    xv[n] = a;
    ((a = (xcoeffs[I] * xv[I] + a) + ycoeffs[I] * yv[I]), ...);  // in ascending order
    yv[n] = a;
    return a;
  }
  // Any other number of pairs.
  double StepGeneric(double x) {
    const std::int32_t n = numberOfCoefficients;
    for (std::int32_t i = 0; i < n; ++i) {
      xv[i] = xv[i + 1];
      yv[i] = yv[i + 1];
    }
    double a = gain * x;
    xv[n] = a;
    for (std::int32_t i = 0; i < n; ++i) a = (xcoeffs[i] * xv[i] + a) + ycoeffs[i] * yv[i];
    yv[n] = a;
    return a;
  }
};

// Butterworth band-stop, order 2, 45-55.5 Hz at 960 Hz: the mains filter of the Linux build.
class BSFilter_50 : public IIRFilterBase {
 public:
  BSFilter_50();
};

// Butterworth low-pass, order 2, 35 Hz at 960 Hz: the noise filter of the Linux build.
class LPFilter_35 : public IIRFilterBase {
 public:
  LPFilter_35();
};

}  // namespace cardilo::core
