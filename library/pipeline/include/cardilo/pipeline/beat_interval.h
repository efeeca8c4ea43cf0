// The R-R interval that a newly reported beat closes.
#pragma once

#include <optional>

#include "cardilo/core/flavor.h"
#include "cardilo/core/rounding.h"

namespace cardilo::pipeline {

inline constexpr float kNoPreviousBeat = -1.0f;
inline constexpr float kLongestIntervalMs = 2000.0f;  // exclusive

// The whole-millisecond interval from the previous beat to the beat at `beatTime`, or nothing
// when there was no previous beat, the gap is 2000 ms or longer, or it rounds to 0 or less.
// Halves round as the flavour says (Linux away from zero, Windows to even).
template <core::Flavor F>
std::optional<float> AcceptedInterval(float beatTime, float previousBeatTime) {
  if (previousBeatTime == kNoPreviousBeat) return std::nullopt;
  const float gap = beatTime - previousBeatTime;
  if (!(gap < kLongestIntervalMs)) return std::nullopt;
  const float interval = core::RoundHalf(gap, F.halves);
  if (!(interval > 0.0f)) return std::nullopt;
  return interval;
}

}  // namespace cardilo::pipeline
