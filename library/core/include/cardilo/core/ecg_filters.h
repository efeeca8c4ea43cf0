#pragma once
// The two filters every ECG sample passes, in series: mains band-stop, then low-pass.
#include "cardilo/core/butterworth.h"
#include "cardilo/core/flavor.h"
#include "cardilo/core/iir_filter.h"

namespace cardilo::core {

// Linux: the fixed tables of BSFilter_50 / LPFilter_35; Windows: designed band-stop 44-56 Hz and
// low-pass 36 Hz (Butterworth, order 2, 960 Hz).
template <Flavor F>
IIRFilterBase MakeMainsFilter();
template <Flavor F>
IIRFilterBase MakeLowPassFilter();

// F50Hz and F36Hz of one library: y = lowpass(mains(x)) in double, kept as float. The histories
// are never reset; they carry over across measurements and opens.
template <Flavor F>
class EcgFilterChain {
 public:
  EcgFilterChain() : F50Hz(MakeMainsFilter<F>()), F36Hz(MakeLowPassFilter<F>()) {}

  float filter(float x) {
    return static_cast<float>(F36Hz.filter(F50Hz.filter(static_cast<double>(x))));
  }

  IIRFilterBase F50Hz;
  IIRFilterBase F36Hz;
};

extern template IIRFilterBase MakeMainsFilter<kLinuxFlavor>();
extern template IIRFilterBase MakeMainsFilter<kWindowsFlavor>();
extern template IIRFilterBase MakeLowPassFilter<kLinuxFlavor>();
extern template IIRFilterBase MakeLowPassFilter<kWindowsFlavor>();

}  // namespace cardilo::core
