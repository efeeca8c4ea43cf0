#include "cardilo/core/iir_filter.h"

namespace cardilo::core {

IIRFilterBase::IIRFilterBase() : numberOfCoefficients(0), gain(1.0), xv{}, yv{}, xcoeffs{}, ycoeffs{} {}

BSFilter_50::BSFilter_50() {
  numberOfCoefficients = 4;
  gain = 0.952567123954072;
  xcoeffs[0] = 1.0;
  xcoeffs[1] = -3.78784754892052;
  xcoeffs[2] = 5.5869472634658;
  xcoeffs[3] = -3.78784754892052;
  ycoeffs[0] = -0.907385392551183;
  ycoeffs[1] = 3.52047654219689;
  ycoeffs[2] = -5.31969114179965;
  ycoeffs[3] = 3.69588154910651;
}

LPFilter_35::LPFilter_35() {
  numberOfCoefficients = 2;
  gain = 0.0112544200372949;
  xcoeffs[0] = 1.0;
  xcoeffs[1] = 2.0;
  ycoeffs[0] = -0.723295350377257;
  ycoeffs[1] = 1.67827767022808;
}

}  // namespace cardilo::core
