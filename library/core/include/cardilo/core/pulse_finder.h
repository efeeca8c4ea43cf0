#pragma once
// R-wave detector: a drop over the last 10 ms larger than an adaptive threshold marks a beat; the
// beat's peak is the largest sample of the last 150 ms; after a beat the detector is blind for a
// lock time counted from the peak. The threshold is half the largest drop of the last two 600 ms
// blocks, never below 10.
#include <vector>

#include "cardilo/core/flavor.h"
#include "cardilo/core/iir_filter.h"

namespace cardilo::core {

template <Flavor F>
class BasicPulseFinder {
 public:
  struct RawSample {
    float V;
    float T;  // ms
  };

  explicit BasicPulseFinder(float AFrequency);

  // (Re)sizes the buffers for a sample rate and resets; BufLength is accepted and not used.
  void Setup(float AFrequency, float BufLength);

  // Clears times, buffers and the running block; keeps IsFound, ECGThreshold, RR_Value, R_Value
  // (and the band-pass history of the Windows detector).
  void Reset();

  // Feeds one filtered sample with its time in ms (never decreasing). True when a beat with a
  // predecessor was found in this call; then R_Time and R_Value describe its peak.
  bool put(float V, float T);

  // Only the Windows detector uses it: 5-26 Hz band-pass the drop is measured on.
  IIRFilterBase LF;

  bool IsFound = false;
  int t10ms = 0;
  float ECG_Filtered_Value = 0;
  float Diff_Value = 0;
  float RR_Value = 0;
  float Prev_R_Time = 0;
  float R_Value = 0;
  float R_Time = -1;
  float Frequency = 0;
  std::vector<RawSample> BufRaw;
  int BufRawSize = 0;
  int BufRawPos = 0;
  std::vector<float> Buf;
  int BufSize = 0;
  int BufPos = 0;
  float CurrMax = 0;
  float CurrThresh = 0;
  float CurrThreshT = 0;
  float ThreshPrev = 0;
  float ECGThreshold = 0;
  float ECGSkipTime = static_cast<float>(F.detectorLockMs);
};

extern template class BasicPulseFinder<kLinuxFlavor>;
extern template class BasicPulseFinder<kWindowsFlavor>;

using PulseFinder = BasicPulseFinder<kLinuxFlavor>;      // the Linux library's detector
using TPulseFinder2 = BasicPulseFinder<kWindowsFlavor>;  // the Windows library's detector

}  // namespace cardilo::core
