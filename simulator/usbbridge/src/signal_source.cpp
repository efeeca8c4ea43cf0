#include "signal_source.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace usbsim {
namespace {

constexpr double kRate = 960.0;
constexpr double kPi = 3.14159265358979323846;

// P-QRS-T waves as Gaussians over the beat, R peak of about 400 device units, a breathing-like
// modulation of the heart rate and a little noise.
class SyntheticEcg : public SignalSource {
 public:
  explicit SyntheticEcg(double bpm) : bpm_(bpm), random_(20261216), noise_(0.0, 2.0) { NewBeat(); }

  double Next() override {
    const double t = phase_ / kRate;  // seconds into the current beat
    double value = 0.0;
    for (const Wave& wave : kWaves) {
      const double x = (t - wave.at * beat_) / wave.width;
      value += wave.amplitude * std::exp(-0.5 * x * x);
    }
    if (++phase_ >= static_cast<std::uint64_t>(beat_ * kRate)) NewBeat();
    return value + noise_(random_);
  }

 private:
  struct Wave {
    double at;         // position within the beat, share of the beat length
    double width;      // seconds
    double amplitude;  // device units
  };
  static constexpr Wave kWaves[] = {
      {0.20, 0.025, 40.0}, {0.345, 0.010, -50.0}, {0.36, 0.011, 400.0}, {0.375, 0.010, -80.0}, {0.62, 0.045, 90.0}};

  void NewBeat() {
    phase_ = 0;
    breathing_ += 0.9;
    const double jitter = std::uniform_real_distribution<double>(-0.02, 0.02)(random_);
    beat_ = 60.0 / bpm_ * (1.0 + 0.04 * std::sin(breathing_) + jitter);
  }

  double bpm_;
  std::mt19937 random_;
  std::normal_distribution<double> noise_;
  double beat_ = 1.0;
  double breathing_ = 0.0;
  std::uint64_t phase_ = 0;
};

// A recorded signal resampled linearly to 960 Hz, played in a loop.
class RecordedEcg : public SignalSource {
 public:
  RecordedEcg(std::vector<double> samples, double rate) : samples_(std::move(samples)), step_(rate / kRate) {}

  double Next() override {
    const auto i = static_cast<std::size_t>(position_);
    const double fraction = position_ - static_cast<double>(i);
    const double a = samples_[i % samples_.size()], b = samples_[(i + 1) % samples_.size()];
    position_ += step_;
    if (position_ >= static_cast<double>(samples_.size())) position_ -= static_cast<double>(samples_.size());
    return a + (b - a) * fraction;
  }

 private:
  std::vector<double> samples_;
  double step_;
  double position_ = 0.0;
};

std::unique_ptr<SignalSource> LoadRecording(const std::string& spec, std::string& problem) {
  std::string path = spec;
  double rate = 360.0;
  if (const auto at = spec.rfind('@'); at != std::string::npos) {
    path = spec.substr(0, at);
    const auto result = std::from_chars(spec.data() + at + 1, spec.data() + spec.size(), rate);
    if (result.ec != std::errc() || rate <= 0) {
      problem = "bad sample rate in \"" + spec + "\"";
      return nullptr;
    }
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) bytes.clear();
  std::vector<double> samples;
  samples.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<std::uint8_t>(bytes[i]), high = static_cast<std::uint8_t>(bytes[i + 1]);
    // ADC units at 200 per mV; scaled so that a 1.5 mV R wave is a few hundred device units.
    samples.push_back(static_cast<double>(static_cast<std::int16_t>(low | high << 8)) * 1.5);
  }
  if (samples.size() < 2) {
    problem = "cannot read the recording \"" + path + "\"";
    return nullptr;
  }
  return std::make_unique<RecordedEcg>(std::move(samples), rate);
}

}  // namespace

std::unique_ptr<SignalSource> MakeSignalSource(const std::string& spec, std::string& problem) {
  if (spec.rfind("synthetic", 0) == 0) {
    double bpm = 72.0;
    if (spec.size() > 10 && spec[9] == ':') {
      const auto result = std::from_chars(spec.data() + 10, spec.data() + spec.size(), bpm);
      if (result.ec != std::errc() || bpm < 20 || bpm > 250) {
        problem = "bad heart rate in \"" + spec + "\"";
        bpm = 72.0;
      }
    }
    return std::make_unique<SyntheticEcg>(bpm);
  }
  if (auto recording = LoadRecording(spec, problem)) return recording;
  return std::make_unique<SyntheticEcg>(72.0);
}

}  // namespace usbsim
