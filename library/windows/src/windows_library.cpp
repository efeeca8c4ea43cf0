#include "windows_library.h"

#include <cmath>
#include <optional>

namespace cardilo::windowslib {
namespace {

std::uint32_t TickMilliseconds() {
  const std::uint32_t now = GetTickCount();
  return now == 0 ? 1 : now;  // 0 stands for "start time not yet taken"
}

core::LibraryState<kFlavor> g_state;
// Designs the two filters and creates the pulse detector for 960 Hz.
pipeline::Pipeline<kFlavor> g_pipeline(g_state, &TickMilliseconds);
usb::DriverBinding g_driver;
void* g_device = nullptr;
HANDLE g_pacing = nullptr;
std::optional<TDataReader> g_reader;

// The next sample for the pipeline: slot 0 of the next record. A record whose slot 0 is not a
// finite number (device types whose first channel the driver does not decode keep the fill of
// Start, a NaN) is skipped and does not count as a sample: one NaN in the filters would stay in
// their state and turn every later value of the process into "nan".
std::optional<float> NextSample(void* device) {
  while (const acqlink::DATAFRAME* frame = g_driver.Read(device)) {
    const float value = frame->Chan[0].Value;
    if (std::isfinite(value)) return value;
  }
  return std::nullopt;
}

bool RunBatch() {
  void* device = g_device;
  return g_pipeline.RunBatch([device] { return NextSample(device); });
}

}  // namespace

core::LibraryState<kFlavor>& State() { return g_state; }
pipeline::Pipeline<kFlavor>& Pipeline() { return g_pipeline; }
const usb::DriverBinding& Driver() { return g_driver; }
TDataReader& Reader() { return *g_reader; }
HANDLE PacingEvent() { return g_pacing; }
void*& Device() { return g_device; }

bool Attach() {
  g_state.TestDuration.store(core::cDefTestDuration);  // 300000 ms
  g_state.RRList.clear();
  g_driver.Load(usb::ModuleFolder(reinterpret_cast<const void*>(&Attach)));
  g_state.cbProc.store(nullptr);
  g_state.PrevPuleWaveTime = -1.0f;
  g_pacing = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (g_pacing == nullptr) return false;
  g_reader.emplace(g_pacing, &RunBatch);
  return true;
}

void CloseDevice() {
  g_reader->Suspend();
  if (g_device != nullptr) {
    g_driver.Stop(g_device);
    g_driver.Close(g_device);
    g_device = nullptr;
  }
}

void Detach(bool processEnding) {
  g_state.cbProc.store(nullptr);
  if (processEnding) return;
  if (g_reader) g_reader->SuspendAtUnload();
  if (g_device != nullptr) {
    g_driver.Stop(g_device);
    g_driver.Close(g_device);
    g_device = nullptr;
  }
  g_reader.reset();
  if (g_pacing != nullptr) CloseHandle(g_pacing);
  g_pacing = nullptr;
  g_driver.Unload();
}

}  // namespace cardilo::windowslib
