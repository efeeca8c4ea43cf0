#pragma once
// The R-R interval a detected beat forms with the previous one, as the pipeline collects it.
#include <optional>

#include "cardilo/core/flavor.h"
#include "cardilo/core/rounding.h"

namespace cardilo::core {

inline constexpr float kNoPreviousBeat = -1.0f;   // PrevPuleWaveTime before the first beat
inline constexpr float kIntervalLimitMs = 2000.0f;  // exclusive

// The whole-millisecond interval from `previous` to `peak` (both ms on the sample clock), or none:
// no previous beat, 2000 ms or longer, or not positive after rounding. Exact halves round away from
// zero (Linux) or to even (Windows). The caller makes `peak` the previous beat in every case.
template <Flavor F>
std::optional<float> BeatInterval(float peak, float previous) {
  if (previous == kNoPreviousBeat) return std::nullopt;
  const float diff = peak - previous;
  if (!(diff < kIntervalLimitMs)) return std::nullopt;
  const float interval = RoundHalf(diff, F.halves);
  if (!(interval > 0.0f)) return std::nullopt;
  return interval;
}

}  // namespace cardilo::core
