#include "cardilo/pipeline/ecg_thinning.h"

#include <algorithm>

namespace cardilo::pipeline {

int EcgThinning::SetRate(int rate) {
  const int step = rate <= 0 ? kDefaultStep : std::clamp(kSampleRate / rate, kMinStep, kMaxStep);
  step_.store(step, std::memory_order_relaxed);
  return kSampleRate / step;
}

}  // namespace cardilo::pipeline
