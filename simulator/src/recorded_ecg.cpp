/*
 * Plays back a file of little-endian 16-bit samples as an endlessly looping ECG. It resamples to
 * kSampleRate by linear interpolation and scales by the gain. MakeSource picks this source or the
 * synthetic one from a config variant.
 */
#include <fstream>
#include <stdexcept>

#include "cardilo/simulator/signal_source.h"

namespace cardilo::simulator {

RecordedEcg::RecordedEcg(const RecordConfig& config) : gain_(config.gain) {
  if (!(config.sampleRate > 0)) throw std::runtime_error("record sample rate must be positive");
  std::ifstream in(config.path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open record " + config.path.string());
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (raw.size() < 2) throw std::runtime_error("record holds no sample: " + config.path.string());
  // An odd trailing byte is dropped.
  samples_.resize(raw.size() / 2);
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    const auto lo = std::uint8_t(raw[2 * i]), hi = std::uint8_t(raw[2 * i + 1]);
    samples_[i] = std::int16_t(std::uint16_t(lo | (hi << 8)));  // little-endian on any host
  }
  // Record samples per output sample: a record at twice kSampleRate gives 2, so every other sample
  // is read.
  step_ = config.sampleRate / kSampleRate;
  position_ = std::max(0.0, config.startSeconds) * config.sampleRate;
  // A start past the end falls back to the beginning.
  if (position_ >= double(samples_.size())) position_ = 0.0;
}

double RecordedEcg::Next() {
  const std::size_t n = samples_.size();
  const std::size_t i = std::size_t(position_);
  const double frac = position_ - double(i);
  // The record loops: its last sample is followed by its first.
  const double a = samples_[i], b = samples_[(i + 1) % n];
  // At position 3.25 the value lies a quarter of the way from sample 3 to sample 4.
  const double v = (a + (b - a) * frac) * gain_;
  position_ += step_;
  if (position_ >= double(n)) position_ -= double(n);
  return v;
}

std::unique_ptr<SignalSource> MakeSource(const SourceSpec& source) {
  if (const auto* synthetic = std::get_if<SyntheticEcgConfig>(&source))
    return std::make_unique<SyntheticEcg>(*synthetic);
  return std::make_unique<RecordedEcg>(std::get<RecordConfig>(source));
}

}  // namespace cardilo::simulator
