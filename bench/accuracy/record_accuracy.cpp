#include "record_accuracy.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "cardilo/pipeline/pipeline.h"
#include "cardilo/protocol/device_types.h"
#include "cardilo/protocol/frame_decoding.h"
#include "cardilo/simulator/device_model.h"
#include "cardilo/simulator/signal_source.h"

namespace cardilo::accuracy {
namespace {

// Samples per batch: the Linux receive task runs one about every 40 ms, the Windows reader every
// 50 ms.
template <core::Flavor F>
constexpr std::size_t kBatchSamples = F == core::kLinuxFlavor ? 38 : 48;

// A measurement clock that never moves: a measurement by duration then never ends, and the
// pipeline collects every interval of the scored part.
template <core::Flavor F>
core::StartTimeValue<F> FrozenClock() {
  return 1;
}

void Discard(const char*, std::int32_t) {}

// The host's value of slot 0: the serial layer's decoding on Linux, the driver's on Windows.
template <core::Flavor F>
float HostSample(const protocol::FrameLayout& layout, const std::uint8_t* frame) {
  if constexpr (F == core::kLinuxFlavor) {
    return protocol::DecodeSerialFrame(frame).ecg;
  } else {
    std::uint32_t slots[protocol::kSlotCount] = {};
    protocol::DecodeSlots(layout, frame, slots);
    return protocol::SlotAsFloat(slots[0]);
  }
}

}  // namespace

std::vector<double> LoadReferenceBeats(const std::filesystem::path& beats, double rate) {
  std::ifstream in(beats);
  if (!in) throw std::runtime_error("cannot read " + beats.string());
  std::vector<double> times;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long sample = 0;
    std::string code;
    int isBeat = 0;
    if (fields >> sample >> code >> isBeat && isBeat == 1)
      times.push_back(static_cast<double>(sample) * 1000.0 / rate);
  }
  return times;
}

Scores Match(const std::vector<double>& reference, const std::vector<double>& detected) {
  Scores s;
  std::vector<bool> taken(detected.size(), false);
  std::size_t first = 0;  // first detected beat that can still lie inside a window
  for (double r : reference) {
    if (r < kLearningMs) continue;
    ++s.reference;
    while (first < detected.size() && detected[first] < r - kMatchWindowMs) ++first;
    std::size_t best = detected.size();
    for (std::size_t j = first; j < detected.size() && detected[j] <= r + kMatchWindowMs; ++j) {
      if (taken[j]) continue;
      if (best == detected.size() || std::fabs(detected[j] - r) < std::fabs(detected[best] - r))
        best = j;
    }
    if (best == detected.size()) {
      ++s.fn;
    } else {
      taken[best] = true;
      ++s.tp;
    }
  }
  for (std::size_t j = 0; j < detected.size(); ++j)
    if (detected[j] >= kLearningMs && !taken[j]) ++s.fp;
  return s;
}

std::vector<float> ReferenceIntervals(const std::vector<double>& reference) {
  std::vector<float> intervals;
  for (std::size_t k = 1; k < reference.size(); ++k) {
    if (reference[k - 1] < kLearningMs) continue;
    intervals.push_back(std::round(static_cast<float>(reference[k] - reference[k - 1])));
  }
  return intervals;
}

template <core::Flavor F>
RecordResult RunRecord(const RecordFiles& record) {
  const std::vector<double> reference = LoadReferenceBeats(record.beats, record.rate);

  // Device units as the simulator sends a record: one record unit per device unit.
  simulator::RecordConfig source{.path = record.samples, .sampleRate = record.rate, .gain = 1.0};
  auto ecg = std::make_unique<simulator::RecordedEcg>(source);
  // The last sample interpolates towards the record's first one (the source loops): stop before.
  const auto total = static_cast<std::int64_t>(
      static_cast<double>(ecg->recordSamples() - 1) * simulator::kSampleRate / record.rate);
  const simulator::DeviceConfig config = simulator::DeviceConfig::ForType(protocol::kSerialDevType);
  simulator::DeviceModel device(config, std::move(ecg));
  device.StartStreaming();
  const protocol::FrameLayout layout{config.type, config.info.Version, config.frameSize()};

  core::LibraryState<F> state;
  state.cbProc = &Discard;
  state.g_mode = core::ByDuration;
  pipeline::Pipeline<F> pipeline(state, &FrozenClock<F>);
  const auto learningSamples =
      static_cast<std::int64_t>(kLearningMs * simulator::kSampleRate / 1000.0);

  RecordResult result;
  std::vector<std::uint8_t> frames;
  float lastBeat = state.PrevPuleWaveTime;
  for (std::int64_t done = 0; done < total;) {
    if (state.gCnt >= learningSamples && state.State.load() == core::Ready)
      core::StartMeasurement(state);
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kBatchSamples<F>), total - done));
    frames.clear();
    device.ProduceFrames(count, frames);
    std::size_t at = 0;
    pipeline.RunBatch([&]() -> std::optional<float> {
      if (at >= frames.size()) return std::nullopt;
      const float x = HostSample<F>(layout, frames.data() + at);
      at += static_cast<std::size_t>(layout.frameSize);
      return x;
    });
    done += static_cast<std::int64_t>(count);
    // A batch spans 40 or 50 ms, less than the detector's lock time: at most one beat each.
    if (state.PrevPuleWaveTime != lastBeat) {
      lastBeat = state.PrevPuleWaveTime;
      result.detectedMs.push_back(lastBeat);
    }
  }

  result.scores = Match(reference, result.detectedMs);
  result.intervals = state.RRList;
  result.referenceIntervals = ReferenceIntervals(reference);
  result.detected = core::AnalyseIntervals<F>(result.intervals);
  result.reference = core::AnalyseIntervals<F>(result.referenceIntervals);
  return result;
}

template RecordResult RunRecord<core::kLinuxFlavor>(const RecordFiles&);
template RecordResult RunRecord<core::kWindowsFlavor>(const RecordFiles&);

}  // namespace cardilo::accuracy
