// The entry points of cardilo.dll. They are exported under their plain names (open, close, ...)
// through cardilo.def, so that these names do not collide with the C runtime's.
#include <string>

#include "cardilo/core/messages.h"
#include "windows_library.h"

using namespace cardilo;
using namespace cardilo::windowslib;

extern "C" {

std::int32_t cardilo_open(ResultCallback cb) {
  if (!Driver().usable()) return 1;
  if (Device() != nullptr) CloseDevice();
  void* device = Driver().Open();
  if (device == nullptr) return 2;
  Device() = device;  // kept until the next open or close, also when the start fails
  if (!Driver().Start(device, kChannelMask)) return 2;
  auto& g = State();
  g.gCnt = 0;
  Pipeline().ResetDetector();
  g.State.store(core::Ready);
  g.cbProc.store(cb);
  WatchNewDevice();
  SetEvent(PacingEvent());  // the reader skips its first pass
  if (!Reader().Resume()) {
    // No reader task (the system gave no thread): nobody would ever take the device's data, and
    // the host would wait for a stream that never comes. Stop it and report that it did not start.
    Driver().Stop(device);
    Driver().Close(device);
    Device() = nullptr;
    return 2;
  }
  return 0;
}

std::int32_t cardilo_start() {
  // Taken one at a time; the interval list is emptied by the first batch after the start.
  return core::StartMeasurement(State());
}

std::int32_t cardilo_close() {
  CloseDevice();
  return 0;
}

std::int32_t cardilo_duration(std::int32_t seconds) { return core::SetTestDuration(State(), seconds); }

std::int32_t cardilo_set_rr_count(std::int32_t count) { return core::SetRRCount(State(), count); }

void cardilo_set_mode(std::int32_t mode) { core::SetEndMode(State(), mode); }

const char* cardilo_version() { return core::VersionText(kFlavor); }

// The fixed results message, in a buffer of the library's own that stays valid until the next
// call (the host may hold the pointer meanwhile).
const char* cardilo_test() {
  static std::string buffer;
  buffer.assign(core::kTestResultsMessage);
  return buffer.c_str();
}

// The ECG thinning in values per second: step = 960 / rate clamped to 1..96, a rate of 0 or less
// restores the step 4; returns the effective rate 960 / step.
std::int32_t cardilo_set_ecg_data_rate(std::int32_t rate) { return Pipeline().thinning().SetRate(rate); }

}  // extern "C"
