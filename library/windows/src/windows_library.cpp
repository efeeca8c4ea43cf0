#include "windows_library.h"

#include <cmath>
#include <optional>

#include "cardilo/core/silence_limit.h"
#include "cardilo/usb/event_log.h"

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

// The reader's watch over the device. A started device delivers 960 records a second: a Read the
// bridge did not answer (the device was pulled out), or no record for core::kSilenceLimit (it
// hangs), means it is gone. Touched only by the reader task, and by open before the task starts.
constexpr DWORD kSilenceLimitMs = std::chrono::milliseconds(core::kSilenceLimit).count();
static_assert(core::kSilenceLimit == std::chrono::seconds(2), "the loss text below names the limit");
DWORD g_lastRecordAt = 0;
bool g_readFailed = false;

// The next sample for the pipeline: slot 0 of the next record. A record whose slot 0 is not a
// finite number (device types whose first channel the driver does not decode keep the fill of
// Start, a NaN) is skipped and does not count as a sample: one NaN in the filters would stay in
// their state and turn every later value of the process into "nan".
std::optional<float> NextSample(void* device) {
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const acqlink::DATAFRAME* frame = g_driver.Read(device);
    if (GetLastError() == ERROR_READ_FAULT) g_readFailed = true;
    if (frame == nullptr) return std::nullopt;
    g_lastRecordAt = GetTickCount();
    const float value = frame->Chan[0].Value;
    if (std::isfinite(value)) return value;
  }
}

// Why the device counts as gone after this batch; null while it delivers.
const char* LossAfterBatch(bool readTheDevice) {
  if (g_readFailed) return "Device lost: read failed";
  const DWORD now = GetTickCount();
  if (!readTheDevice) g_lastRecordAt = now;  // a batch that took nothing cannot tell
  if (now - g_lastRecordAt >= kSilenceLimitMs) return "Device lost: no data for 2 s";
  return nullptr;
}

// One batch; true when the reader task ends: the measurement ended, or the device is gone. A lost
// device gets one event-log line and nothing else: the messages simply stop.
bool RunBatch() {
  void* device = g_device;
  bool readTheDevice = false;
  if (g_pipeline.RunBatch([device, &readTheDevice] {
        readTheDevice = true;
        return NextSample(device);
      }))
    return true;
  const char* loss = LossAfterBatch(readTheDevice);
  if (loss == nullptr) return false;
  usb::WriteEventLog(loss);
  return true;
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

void WatchNewDevice() {
  g_lastRecordAt = GetTickCount();
  g_readFailed = false;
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
