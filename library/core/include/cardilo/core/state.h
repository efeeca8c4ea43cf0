#pragma once
// The measurement library's process-wide state and the callback types through which it talks to
// its host. One LibraryState object per process; the entry points and the acquisition task share it.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <type_traits>
#include <vector>

#include "cardilo/core/flavor.h"

extern "C" {
// One complete ResultMessage (UTF-8, zero-terminated) and its length in bytes without the zero.
// The text belongs to the library and is valid only during the call.
typedef void (*ResultCallback)(const char* text, std::int32_t length);
// One log line of the device layer (at most 254 bytes), same conventions.
typedef void (*DevLogCallback)(const char* text, std::int32_t length);
}

namespace cardilo::core {

enum MeasureState : std::int32_t { Ready = 0, Measuring = 1, Finished = 2 };

// End mode (g_mode): 0 ends after the set duration, every other value after the set count.
enum MeasureMode : std::int32_t { ByDuration = 0, ByCount = 1 };

inline constexpr std::int32_t cDefTestDuration = 300;  // s
inline constexpr std::int32_t cDefMaxRRCount = 300;
inline constexpr std::int32_t cMinTestDuration = 60;
inline constexpr std::int32_t cMaxTestDuration = 600;
inline constexpr std::int32_t cMinRRCount = 100;
inline constexpr std::int32_t cMaxRRCount = 300;

// Settings are clamped, never refused; the stored value is what the entry point returns.
constexpr std::int32_t ClampTestDuration(std::int32_t seconds) {
  return seconds < cMinTestDuration ? cMinTestDuration
         : seconds > cMaxTestDuration ? cMaxTestDuration
                                      : seconds;
}
constexpr std::int32_t ClampRRCount(std::int32_t count) {
  return count < cMinRRCount ? cMinRRCount : count > cMaxRRCount ? cMaxRRCount : count;
}

// Start time of a measurement: calendar seconds (Linux) or the 32-bit millisecond tick count
// (Windows); 0 means "not yet taken".
template <Flavor F>
using StartTimeValue =
    std::conditional_t<F.clock == MeasureClock::CalendarSeconds, std::time_t, std::uint32_t>;

template <Flavor F>
struct LibraryState {
  // Words shared between the host's threads and the acquisition task.
  std::atomic<std::int32_t> State{Ready};                 // a MeasureState
  std::atomic<std::int32_t> g_mode{ByDuration};
  std::atomic<std::int32_t> TestDuration{cDefTestDuration};  // seconds, 60..600
  std::atomic<std::int32_t> MaxRRCount{cDefMaxRRCount};      // 100..300
  std::atomic<ResultCallback> cbProc{nullptr};           // Linux: null means closed
  std::atomic<DevLogCallback> cbDevProc{nullptr};        // Linux only

  // Written by the acquisition task; entry points touch them only while no batch can run.
  StartTimeValue<F> StartTime{0};
  std::vector<float> RRList;
  // Samples since the last open. 64 bits: a stream held open for weeks passes 2^31 samples
  // (about 26 days at 960 Hz), and a position must never turn negative.
  std::int64_t gCnt{0};
  float PrevPuleWaveTime{-1.0f};

  // Held only by the start entry: see StartMeasurement.
  std::mutex startLock;

  // Duration in the unit of the flavour's measurement clock (s or ms).
  std::int64_t DurationInClockUnits() const {
    std::int64_t s = TestDuration.load();
    return F.clock == MeasureClock::TickMilliseconds ? s * 1000 : s;
  }
};

// The start entry of both builds: 0 when a measurement starts, 1 when one is already running
// (nothing changes). Starts are taken one at a time: two at the same moment could otherwise both
// pass the check, and the second would empty the interval list while the acquisition task appends
// to it. Publishing the state last hands the emptied list and the start time to that task.
template <Flavor F>
std::int32_t StartMeasurement(LibraryState<F>& g) {
  std::lock_guard lock(g.startLock);
  if (g.State.load() == Measuring) return 1;
  if constexpr (F.startClearsIntervals) g.RRList.clear();
  g.StartTime = 0;
  g.State.store(Measuring);
  return 0;
}

// The settings entries of both builds. Each may be called at any time; duration and count are
// stored clamped, and the value stored is the answer.
template <Flavor F>
std::int32_t SetTestDuration(LibraryState<F>& g, std::int32_t seconds) {
  const std::int32_t stored = ClampTestDuration(seconds);
  g.TestDuration.store(stored);
  return stored;
}

template <Flavor F>
std::int32_t SetRRCount(LibraryState<F>& g, std::int32_t count) {
  const std::int32_t stored = ClampRRCount(count);
  g.MaxRRCount.store(stored);
  return stored;
}

template <Flavor F>
void SetEndMode(LibraryState<F>& g, std::int32_t mode) {
  g.g_mode.store(mode);
}

// Calls the host's callback with a finished text; a failure raised inside it is swallowed so that
// acquisition goes on. A null callback does nothing.
template <typename Callback>
void InvokeCallback(Callback cb, const char* text, std::int32_t length) noexcept {
  if (cb == nullptr) return;
  try {
    cb(text, length);
  } catch (...) {
  }
}

}  // namespace cardilo::core
