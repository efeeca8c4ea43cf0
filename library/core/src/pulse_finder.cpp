#include "cardilo/core/pulse_finder.h"

#include <algorithm>

#include "cardilo/core/butterworth.h"
#include "cardilo/core/rounding.h"

namespace cardilo::core {

namespace {
// Buffer sizes for any rate: NaN or absurd products are bounded before the conversion to int.
int RoundSize(float x, HalfRounding rule) {
  constexpr float kLargest = 1 << 26;
  const float r = RoundHalf(x, rule);
  if (!(r > 0.0f)) return 0;
  return static_cast<int>(r < kLargest ? r : kLargest);
}
}  // namespace

template <Flavor F>
BasicPulseFinder<F>::BasicPulseFinder(float AFrequency) {
  Setup(AFrequency, 0.08f);
}

template <Flavor F>
void BasicPulseFinder<F>::Setup(float AFrequency, float /*BufLength*/) {
  Frequency = AFrequency;
  if constexpr (F.detectorBandPass) {
    LF = DesignButterworth({FilterResponse::BandPass, 2, static_cast<double>(Frequency), 5.0, 26.0});
  }
  t10ms = RoundSize(0.01f * Frequency, F.halves);
  BufSize = RoundSize(2.0f * static_cast<float>(t10ms) * Frequency, F.halves);
  BufRawSize = RoundSize(0.15f * Frequency, F.halves);
  // A rate so low that a buffer would be empty still keeps one slot, so put() never divides by 0.
  t10ms = std::max(t10ms, 0);
  BufSize = std::max(BufSize, t10ms + 1);
  BufRawSize = std::max(BufRawSize, 1);
  Buf.assign(static_cast<std::size_t>(BufSize), 0.0f);
  BufRaw.assign(static_cast<std::size_t>(BufRawSize), RawSample{0.0f, 0.0f});
  Reset();
}

template <Flavor F>
void BasicPulseFinder<F>::Reset() {
  R_Time = -1.0f;
  Prev_R_Time = 0.0f;
  BufRawPos = 0;
  std::fill(BufRaw.begin(), BufRaw.end(), RawSample{0.0f, 0.0f});
  CurrMax = 0.0f;
  CurrThreshT = 0.0f;
  ThreshPrev = 0.0f;
  BufPos = 0;
  std::fill(Buf.begin(), Buf.end(), 0.0f);
}

template <Flavor F>
bool BasicPulseFinder<F>::put(float V, float T) {
  BufRaw[BufRawPos] = RawSample{V, T};
  if constexpr (F.detectorBandPass) {
    ECG_Filtered_Value = static_cast<float>(LF.filter(static_cast<double>(V)));
  } else {
    ECG_Filtered_Value = V;
  }
  Buf[BufPos] = ECG_Filtered_Value;
  // Ring positions wrap by comparison: the same as the modulo for positions inside the ring, and
  // no division per sample.
  int lagged = BufPos - t10ms;
  if (lagged < 0) lagged += BufSize;
  Diff_Value = std::max(0.0f, Buf[lagged] - ECG_Filtered_Value);
  if (++BufPos == BufSize) BufPos = 0;
  CurrMax = std::max(CurrMax, Diff_Value);

  if (T - CurrThreshT >= 600.0f) {  // a new threshold block; its threshold applies already
    CurrThreshT = T;
    CurrThresh = std::max(CurrMax, ThreshPrev);
    ThreshPrev = CurrMax;
    CurrMax = 0.0f;
    ECGThreshold = std::max(10.0f, 0.5f * CurrThresh);
  }

  R_Value = -1.0f;
  bool result = false;
  if (IsFound) {
    if (T - R_Time > ECGSkipTime) IsFound = false;  // the unlocking call detects nothing
  } else if (Diff_Value > ECGThreshold) {
    int best = 0;
    for (int i = 1; i < BufRawSize; ++i)
      if (BufRaw[i].V > BufRaw[best].V) best = i;
    IsFound = true;
    R_Value = BufRaw[best].V;
    R_Time = BufRaw[best].T;
    if (Prev_R_Time > 0.0f) {
      RR_Value = R_Time - Prev_R_Time;
      result = true;
    }
    Prev_R_Time = R_Time;
  }
  if (++BufRawPos == BufRawSize) BufRawPos = 0;
  return result;
}

template class BasicPulseFinder<kLinuxFlavor>;
template class BasicPulseFinder<kWindowsFlavor>;

}  // namespace cardilo::core
