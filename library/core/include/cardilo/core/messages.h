#pragma once
// ResultMessages: one JSON object per text, no white space, "what" first, numbers as "%.2f".
#include <cstdint>
#include <string>
#include <string_view>

namespace cardilo::core {

inline constexpr std::string_view kStartNotice = R"({"what":"info","info":"start"})";

// The fixed results message of the test entry point.
inline constexpr std::string_view kTestResultsMessage =
    "{\"what\":\"results\",\"pars_text\":\"Состояние\"}";

// Sample rate of the ECG channel and the sample clock derived from it.
inline constexpr int kDeviceSampleRate = 960;
inline constexpr double kMsPerSample = 1.0416666666666667;  // 1000 / 960

// Time in ms of sample `count` on the sample clock, as the detector and the beat times use it.
inline float SampleTimeMs(std::int64_t count) {
  return static_cast<float>(static_cast<double>(count) * kMsPerSample);
}

// "ecgpos" of an ECG block whose batch began at sample c0.
inline double EcgPosition(std::int64_t c0) { return static_cast<double>(c0) * 1000.0 / 960.0; }

// Collects one batch's ECG values and accepted beats and composes its two blocks. Reuse one object
// for every batch (Clear() at batch start): its buffers keep their capacity.
class BatchComposer {
 public:
  void Clear();

  void AddEcgValue(float value);
  void AddBeat(float interval, float amplitude, float time);

  bool HasEcg() const { return !ecg_.empty(); }
  bool HasBeats() const { return !rr_.empty(); }

  // {"what":"ecg","ecgpos":P,"ecg":[...]} ; only meaningful when HasEcg().
  const std::string& EcgBlock(double position);
  // {"what":"rr","rr":[...],"rv":[...],"rt":[...]} ; only meaningful when HasBeats().
  const std::string& BeatBlock();

 private:
  std::string ecg_, rr_, rv_, rt_;
  std::string message_;
};

// {"what":"results" + members + }; `members` is the analysis text, each member led by a comma.
std::string ResultsMessage(std::string_view members);

}  // namespace cardilo::core
