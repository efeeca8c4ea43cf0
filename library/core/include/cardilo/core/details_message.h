#pragma once
// The "details" ResultMessage that follows an analysed "results" message: the figures the analysis
// reached its verdicts with and the short-term indices, for a clinician to check.
#include <string>

#include "cardilo/core/analysis.h"

namespace cardilo::core {

// {"what":"details","received":N,"accepted":M,"rrnn":..,"sdnn":..,"hr":..,"mxdmn":..,"cv":..,
//  "mo":..,"amo":..,"si":..,"vlf":..,"lf":..,"hf":..,"lfnu":..,"lf_hf":..,"criteria":[A,B,C,D,E],
//  "rmssd":..,"pnn50":..,"sd1":..,"sd2":..}
// Each float in its shortest exact text, null when not finite (SI of equal intervals, the shares
// when the spectrum is empty); counts and criteria as integers.
std::string DetailsMessage(const AnalysisDetails& details);

}  // namespace cardilo::core
