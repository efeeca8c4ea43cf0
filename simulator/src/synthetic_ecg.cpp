#include <algorithm>
#include <cmath>
#include <numbers>

#include "cardilo/simulator/signal_source.h"

namespace cardilo::simulator {

namespace {
// Successive intervals of a resting heart are correlated; this keeps the SD at hrvMs while the
// beat-to-beat differences stay smaller than the spread.
constexpr double kRrCorrelation = 0.6;
constexpr double kMinRrMs = 300.0;
constexpr double kMaxRrMs = 2000.0;

struct Wave {
  double offset;     // seconds from the R peak (the T wave scales with the interval)
  double amplitude;  // relative to the R peak
  double width;      // Gaussian sigma, seconds
};
constexpr Wave kP{-0.16, 0.12, 0.025};
constexpr Wave kQ{-0.03, -0.12, 0.008};
constexpr Wave kR{0.0, 1.0, 0.009};
constexpr Wave kS{0.03, -0.22, 0.009};
constexpr Wave kT{0.25, 0.28, 0.045};

double Gauss(double x, const Wave& w, double offset) {
  const double d = (x - offset) / w.width;
  return w.amplitude * std::exp(-0.5 * d * d);
}
}  // namespace

RrSequence::RrSequence(const SyntheticEcgConfig& config)
    : meanMs_(60000.0 / std::clamp(config.heartRate, 30.0, 200.0)),
      sdMs_(std::max(0.0, config.hrvMs)),
      rng_(config.seed) {}

double RrSequence::NextMs() {
  state_ = kRrCorrelation * state_ +
           std::sqrt(1.0 - kRrCorrelation * kRrCorrelation) * normal_(rng_);
  return std::clamp(meanMs_ + sdMs_ * state_, kMinRrMs, kMaxRrMs);
}

SyntheticEcg::SyntheticEcg(const SyntheticEcgConfig& config)
    : config_(config), rr_(config), noiseRng_(config.seed ^ 0x9E3779B97F4A7C15ull) {}

double SyntheticEcg::Complex(double sinceR, double rrSeconds) const {
  const double tOffset = kT.offset * std::sqrt(rrSeconds);  // T follows the rate
  return Gauss(sinceR, kP, kP.offset) + Gauss(sinceR, kQ, kQ.offset) +
         Gauss(sinceR, kR, kR.offset) + Gauss(sinceR, kS, kS.offset) +
         Gauss(sinceR, kT, tOffset);
}

double SyntheticEcg::Next() {
  const double t = double(index_++) / kSampleRate;
  // Keep the beats whose waves can reach t: from 0.7 s before to 0.5 s after.
  if (beats_.empty()) {
    const double rr = rr_.NextMs() / 1000.0;
    beats_.emplace_back(kFirstPeakSeconds, rr);
  }
  while (beats_.back().first < t + 0.5) {
    const auto [r, rr] = beats_.back();
    beats_.emplace_back(r + rr, rr_.NextMs() / 1000.0);
  }
  while (beats_.size() > 1 && beats_.front().first < t - 0.7) beats_.erase(beats_.begin());

  double v = 0.0;
  for (const auto& [r, rr] : beats_) v += Complex(t - r, rr);
  v *= config_.amplitude;
  v += config_.wander * std::sin(2.0 * std::numbers::pi * 0.25 * t);
  v += config_.mains * std::sin(2.0 * std::numbers::pi * 50.0 * t);
  if (config_.noise > 0) v += config_.noise * normal_(noiseRng_);
  return v;
}

}  // namespace cardilo::simulator
