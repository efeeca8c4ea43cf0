// The exported entry points of libcardilo.so.
#include "cardilo/core/messages.h"
#include "cardilo/core/texts.h"
#include "cardilo/libcardilo.h"
#include "cardilo/serial/kx20m.h"
#include "linux_library.h"

using namespace cardilo;
using linuxlib::Pipeline;
using linuxlib::State;

// No C++ exception may leave an entry point: the host is C. Each entry catches at its boundary,
// leaves the device stopped and closed where it was not handed over, and answers with its code.

CARDILO_EXPORT int32_t cardilo_open(ResultCallback cb, DevLogCallback devlog) {
  auto& g = State();
  if (g.cbProc.load() != nullptr) return 1;
  try {
    Pipeline().ResetDetector();
    g.cbDevProc.store(devlog);
    if (serial::kx20m_open(&linuxlib::ForwardDeviceLog) != serial::kOpenOk) return 2;
  } catch (...) {
    // The device layer stops and closes what it started before it reports a failure; this is
    // the last guard for anything it did not foresee.
    linuxlib::CloseDeviceLayer();
    return 2;
  }
  // The receive task runs batches only once the callback is stored, so the first batch already
  // sees the cleared sample clock and the ready state.
  g.gCnt = 0;
  g.State.store(core::Ready);
  g.cbProc.store(cb);
  serial::set_on_data_ready(&linuxlib::on_data_ready);
  return 0;
}

CARDILO_EXPORT int32_t cardilo_start(void) {
  try {
    return core::StartMeasurement(State());
  } catch (...) {
    return 1;  // nothing changed
  }
}

CARDILO_EXPORT int32_t cardilo_close(void) {
  linuxlib::CloseDeviceLayer();
  State().cbProc.store(nullptr);
  return 0;
}

CARDILO_EXPORT int32_t cardilo_duration(int32_t seconds) { return core::SetTestDuration(State(), seconds); }

CARDILO_EXPORT int32_t cardilo_set_rr_count(int32_t count) { return core::SetRRCount(State(), count); }

CARDILO_EXPORT void cardilo_set_mode(int32_t mode) { core::SetEndMode(State(), mode); }

CARDILO_EXPORT const char* cardilo_version(void) { return core::VersionText(linuxlib::kFlavor); }

CARDILO_EXPORT const char* cardilo_test(void) { return core::kTestResultsMessage.data(); }

CARDILO_EXPORT const char* cardilo_test_fs(int32_t index) { return core::Cardilo_GetFS(index); }

CARDILO_EXPORT int32_t cardilo_set_ecg_data_rate(int32_t rate) {
  return Pipeline().thinning().SetRate(rate);
}
