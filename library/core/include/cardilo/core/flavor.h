#pragma once
// The two builds of the measurement library share one core. Everything in which their pipeline
// and analysis differ is carried by one Flavor value, chosen at compile time: the Linux library
// uses kLinuxFlavor, the Windows library kWindowsFlavor. Both are compiled and tested on every
// platform. How often a batch runs and whether the acquisition task ends after the results belong
// to each build's acquisition task (the serial receive task, the Windows reader), not to the core.
#include <cstdint>

namespace cardilo::core {

// How a value exactly halfway between two integers is rounded.
enum class HalfRounding : std::uint8_t { AwayFromZero, ToEven };

// Where the two ECG filters come from.
enum class FilterSource : std::uint8_t {
  FixedTables,  // band-stop 45-55.5 Hz and low-pass 35 Hz with built-in coefficients
  Designed,     // band-stop 44-56 Hz and low-pass 36 Hz designed when the library loads
};

// Arithmetic of the interval power spectrum.
enum class SpectrumArithmetic : std::uint8_t {
  Single,       // angles, sine, cosine, window and sums in float; 2*pi written as 6.2831853
  DoubleTerms,  // angle, sine, cosine and window in double, sums rounded to float after each term
};

// Start time and duration of a measurement that ends by duration.
enum class MeasureClock : std::uint8_t {
  CalendarSeconds,   // time() in whole seconds
  TickMilliseconds,  // 32-bit millisecond tick count, unsigned difference
};

struct Flavor {
  HalfRounding halves;           // R-R intervals in the pipeline and the detector's buffer sizes
  FilterSource filters;
  int detectorLockMs;            // detector lock time after a peak (ECGSkipTime)
  bool detectorBandPass;         // the detector measures the drop on a 5-26 Hz band-pass output
  SpectrumArithmetic spectrum;
  int pulsefDecimals;            // decimals of "pulsef" in the results message
  MeasureClock clock;
  bool startClearsIntervals;     // true: start empties RRList; false: the first batch after start does

  friend constexpr bool operator==(const Flavor&, const Flavor&) = default;
};

inline constexpr Flavor kLinuxFlavor{
    .halves = HalfRounding::AwayFromZero,
    .filters = FilterSource::FixedTables,
    .detectorLockMs = 300,
    .detectorBandPass = false,
    .spectrum = SpectrumArithmetic::Single,
    .pulsefDecimals = 6,
    .clock = MeasureClock::CalendarSeconds,
    .startClearsIntervals = true,
};

inline constexpr Flavor kWindowsFlavor{
    .halves = HalfRounding::ToEven,
    .filters = FilterSource::Designed,
    .detectorLockMs = 250,
    .detectorBandPass = true,
    .spectrum = SpectrumArithmetic::DoubleTerms,
    .pulsefDecimals = 2,
    .clock = MeasureClock::TickMilliseconds,
    .startClearsIntervals = false,
};

// The version text each build reports.
constexpr const char* VersionText(const Flavor& f) {
  return f == kWindowsFlavor ? "2.7" : "2.3";
}

}  // namespace cardilo::core
