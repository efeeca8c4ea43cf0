// How well the acquisition pipeline finds the beats of an annotated ECG record, and how the
// interval figures from its beats compare with those from the reference beats.
//
// The record goes the way a device's signal goes: the simulator's recorded-ECG source resamples it
// to 960 Hz in device units, the simulated device encodes it into data frames, the host's decoding
// turns the frames back into samples, and the pipeline of one flavour (filters, detector, interval
// rule) runs its batches on them at full speed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cardilo/core/analysis.h"
#include "cardilo/core/flavor.h"

namespace cardilo::accuracy {

inline constexpr double kMatchWindowMs = 150.0;     // a detected beat matches a reference beat
inline constexpr double kLearningMs = 300'000.0;    // the first 5 minutes are not scored

struct RecordFiles {
  std::string name;                 // e.g. "mitdb_100"
  std::filesystem::path samples;    // signed 16-bit little-endian, no header
  std::filesystem::path beats;      // sample index, code, 1 for a beat; TAB-separated
  double rate = 360.0;              // samples per second of the record
};

struct Scores {
  int reference = 0;  // reference beats scored
  int tp = 0, fn = 0, fp = 0;
  double Se() const { return tp + fn == 0 ? 0.0 : 100.0 * tp / (tp + fn); }
  double PlusP() const { return tp + fp == 0 ? 0.0 : 100.0 * tp / (tp + fp); }
};

struct RecordResult {
  Scores scores;
  std::vector<double> detectedMs;   // every beat the pipeline took, on the sample clock
  std::vector<float> intervals;     // what the pipeline collected after the learning time
  std::vector<float> referenceIntervals;
  std::optional<core::IntervalIndices> detected, reference;  // none: too few intervals
};

// Reference beat times in ms (lines whose third field is 1).
std::vector<double> LoadReferenceBeats(const std::filesystem::path& beats, double rate);

// Matches detected beats with reference beats at or after the learning time: each reference beat
// takes the nearest free detected beat within the window. Unmatched detected beats at or after the
// learning time are false positives.
Scores Match(const std::vector<double>& reference, const std::vector<double>& detected);

// Whole-ms intervals between successive scored reference beats, as the analysis takes them.
std::vector<float> ReferenceIntervals(const std::vector<double>& reference);

// The whole record through the pipeline of flavour F. Throws std::runtime_error when a file
// cannot be read.
template <core::Flavor F>
RecordResult RunRecord(const RecordFiles& record);

extern template RecordResult RunRecord<core::kLinuxFlavor>(const RecordFiles&);
extern template RecordResult RunRecord<core::kWindowsFlavor>(const RecordFiles&);

}  // namespace cardilo::accuracy
