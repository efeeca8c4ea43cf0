#pragma once
// Butterworth filter design by the bilinear transform with pre-warped corners. Gives filters for
// IIRFilterBase's recursion; the Windows build designs its filters with it at load.
#include <stdexcept>

#include "cardilo/core/iir_filter.h"

namespace cardilo::core {

enum class FilterResponse { LowPass, HighPass, BandPass, BandStop };

struct FilterDesign {
  FilterResponse response = FilterResponse::LowPass;
  int order = 2;               // 1..8; band filters get twice as many poles
  double sampleRate = 960.0;   // Hz
  double frequency1 = 0.0;     // Hz: the corner, or the lower edge of a band
  double frequency2 = 0.0;     // Hz: the upper edge of a band; unused otherwise
};

// Design gain: |H| at z = 1 (low-pass), at z = -1 (high-pass), at the centre of the band
// (band-pass, the mean of the two edges), sqrt(|H(1)|*|H(-1)|) (band-stop).
// Throws std::invalid_argument for an order outside 1..8, corners outside (0, rate/2) or a band
// whose edges are not ascending.
IIRFilterBase DesignButterworth(const FilterDesign& design);

// The design gain itself (the reciprocal of the filter's `gain`), for inspection.
double ButterworthDesignGain(const FilterDesign& design);

}  // namespace cardilo::core
