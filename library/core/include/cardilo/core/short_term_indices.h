#pragma once
// The standard short-term variability indices of the accepted intervals, in their order: RMSSD,
// pNN50 and the Poincaré plot's SD1 and SD2. They are reported beside the analysis' own indices and
// take no part in its verdicts.
namespace cardilo::core {

struct ShortTermIndices {
  float rmssd = 0;  // ms: root mean square of the successive differences
  float pnn50 = 0;  // %: successive differences of more than 50 ms among all of them
  float sd1 = 0;    // ms: sqrt(var(dRR) / 2), variance over the m - 1 differences
  float sd2 = 0;    // ms: sqrt(2 SDNN^2 - SD1^2), SDNN with divisor m - 1
};

// Sums and roots in double, each result rounded to float once: a sum of a few thousand squares in
// float would lose the last digits, and the figures then read the same in both builds. Needs
// m >= 2 (the analysis gives it at least 10).
ShortTermIndices ComputeShortTermIndices(const float* accepted, int m);

}  // namespace cardilo::core
