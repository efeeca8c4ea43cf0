#include "cardilo/core/ecg_filters.h"

namespace cardilo::core {

template <Flavor F>
IIRFilterBase MakeMainsFilter() {
  if constexpr (F.filters == FilterSource::FixedTables) {
    return BSFilter_50();
  } else {
    return DesignButterworth({FilterResponse::BandStop, 2, 960.0, 44.0, 56.0});
  }
}

template <Flavor F>
IIRFilterBase MakeLowPassFilter() {
  if constexpr (F.filters == FilterSource::FixedTables) {
    return LPFilter_35();
  } else {
    return DesignButterworth({FilterResponse::LowPass, 2, 960.0, 36.0, 0.0});
  }
}

template IIRFilterBase MakeMainsFilter<kLinuxFlavor>();
template IIRFilterBase MakeMainsFilter<kWindowsFlavor>();
template IIRFilterBase MakeLowPassFilter<kLinuxFlavor>();
template IIRFilterBase MakeLowPassFilter<kWindowsFlavor>();

}  // namespace cardilo::core
