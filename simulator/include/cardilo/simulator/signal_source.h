#pragma once
// Sources of the ECG signal that a simulated device sends, at 960 samples per second.
//
// Values are in device units: the value a host decodes from slot 0 of a frame (R peaks of a few
// hundred units).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace cardilo::simulator {

inline constexpr double kSampleRate = 960.0;

class SignalSource {
 public:
  virtual ~SignalSource() = default;
  // The next sample, 1/960 s after the previous one.
  virtual double Next() = 0;
};

struct SyntheticEcgConfig {
  double heartRate = 70.0;       // beats per minute, mean
  double hrvMs = 40.0;           // standard deviation of the R-R intervals, ms
  double amplitude = 400.0;      // R peak above the baseline, device units
  double noise = 2.0;            // standard deviation of white noise, device units
  double wander = 15.0;          // amplitude of a 0.25 Hz baseline wander, device units
  double mains = 0.0;            // amplitude of 50 Hz interference, device units
  std::uint64_t seed = 1;
};

// The R-R interval sequence of a synthetic ECG: mean 60000/heartRate ms, standard deviation hrvMs,
// successive intervals correlated like a resting heart; always within 300..2000 ms. The same
// config gives the same sequence, so a test can know the intervals a device will produce.
class RrSequence {
 public:
  explicit RrSequence(const SyntheticEcgConfig& config);
  double NextMs();

 private:
  double meanMs_;
  double sdMs_;
  double state_ = 0.0;
  std::mt19937_64 rng_;
  std::normal_distribution<double> normal_{0.0, 1.0};
};

// P-QRS-T complexes at the R times of an RrSequence, plus wander, mains and noise.
// The first R peak lies at FirstPeakSeconds.
class SyntheticEcg final : public SignalSource {
 public:
  static constexpr double kFirstPeakSeconds = 0.5;
  explicit SyntheticEcg(const SyntheticEcgConfig& config);
  double Next() override;

 private:
  double Complex(double sinceR, double rrSeconds) const;

  SyntheticEcgConfig config_;
  RrSequence rr_;
  std::uint64_t index_ = 0;
  std::vector<std::pair<double, double>> beats_;  // (R time s, interval to the next R s)
  std::mt19937_64 noiseRng_;
  std::normal_distribution<double> normal_{0.0, 1.0};
};

struct RecordConfig {
  std::filesystem::path path;    // signed 16-bit little-endian samples, no header
  double sampleRate = 360.0;     // rate of the record, Hz
  double gain = 1.0;             // device units per record unit (records: 200 units per mV)
  double startSeconds = 0.0;     // where in the record to begin
};

// A recorded ECG resampled to 960 Hz by linear interpolation; loops at its end.
class RecordedEcg final : public SignalSource {
 public:
  // Throws std::runtime_error when the file cannot be read or holds no sample.
  explicit RecordedEcg(const RecordConfig& config);
  double Next() override;
  std::size_t recordSamples() const { return samples_.size(); }

 private:
  std::vector<std::int16_t> samples_;
  double step_;      // record samples per output sample
  double position_;  // in record samples
  double gain_;
};

// Any source; the default is a synthetic ECG with default settings.
using SourceSpec = std::variant<SyntheticEcgConfig, RecordConfig>;
std::unique_ptr<SignalSource> MakeSource(const SourceSpec& source);

}  // namespace cardilo::simulator
