#include "device_session.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cardilo/core/silence_limit.h"
#include "cardilo/protocol/commands.h"
#include "device_log.h"
#include "serial_port.h"

namespace cardilo::serial {
namespace {

constexpr auto kReceivePass = std::chrono::milliseconds(10);
constexpr std::uint32_t kPassesPerBatch = 4;
using core::kSilenceLimit;

std::atomic<DataReadyFn> on_data_ready_fn{nullptr};
// Passes that found a batch entry registered; counted from load, never reset, so the first
// batch runs on the first such pass.
std::uint32_t gThreadCnt = 0;

// Why the receive task ends on its own: an errno value of a read that failed, or one of these.
constexpr int kStillThere = 0;
constexpr int kHungUp = -1;
constexpr int kSilent = -2;

// Reads what has arrived and decodes it. Gives kStillThere, or why the port is gone.
int readFromSerial() {
  auto buffer = gDevCB.receiver.buffer();
  long got = readPort(gDevCB.fd, buffer.data(), buffer.size());
  if (got > 0) {
    gDevCB.receiver.received(static_cast<std::size_t>(got), gDevCB.queue);
    return kStillThere;
  }
  const int error = errno;
  if (got < 0 && readErrorMeansGone(error)) return error;
  if (got == 0 && lineHungUp(gDevCB.fd)) return kHungUp;
  return kStillThere;  // the read time-out, or an error that may pass
}

// Ends the receive task after a loss: the one log line the task ever writes, and the mark that
// tells the stop not to claim success. Nothing else is reported: the messages simply stop.
void endWithLoss(int cause) {
  gDevCB.lost.store(true);
  if (cause == kSilent)
    logMsg("Device lost: no data for %d s\n", static_cast<int>(kSilenceLimit.count()));
  else if (cause == kHungUp)
    logMsg("Device lost: the port hung up\n");
  else  // the system's own text, untranslated: the line must not depend on the host's locale
    logMsg("Device lost: read failed: %s\n", ::strerrordesc_np(cause));
}

void RxThreadProc() {
  using Clock = std::chrono::steady_clock;
  auto lastFrameAt = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(kReceivePass);
    if (gDevCB.stopFlag.load()) return;
    const std::uint32_t framesBefore = gDevCB.receiver.framesDecoded();
    if (const int gone = readFromSerial(); gone != kStillThere) return endWithLoss(gone);
    const auto now = Clock::now();
    if (gDevCB.receiver.framesDecoded() != framesBefore)
      lastFrameAt = now;
    else if (now - lastFrameAt >= kSilenceLimit)
      return endWithLoss(kSilent);
    DataReadyFn batch = on_data_ready_fn.load();
    if (batch != nullptr && gThreadCnt++ % kPassesPerBatch == 0) {
      try {
        batch();
      } catch (...) {
        // The receive task must outlive any failure of one batch.
      }
    }
  }
}

}  // namespace

// Never destroyed: the library stops the receive task before its own state goes away (at unload
// or process exit), and nothing here may be torn down under a running task.
DeviceControlBlock& gDevCB = *new DeviceControlBlock;

void registerDataReady(DataReadyFn fn) { on_data_ready_fn.store(fn); }

bool startDevice() {
  if (gDevCB.isStarted) {
    logMsg("Start - device is started already.\n");
    return true;
  }
  gDevCB.queue.reset();
  // At most six bytes of an earlier run could be left; they would only cost sync errors.
  gDevCB.receiver.reset();
  discardPending(gDevCB.fd);
  if (sendCommand(gDevCB.fd, protocol::CMD_START) != 1) return false;
  gDevCB.stopFlag.store(false);
  gDevCB.lost.store(false);
  try {
    gDevCB.rxTask = std::thread(RxThreadProc);
  } catch (...) {
    // No receive task (the system gave no thread): the device streams already and nobody would
    // ever stop it. Stop it here; the caller reports the start as failed and closes the port.
    discardPending(gDevCB.fd);
    sendCommand(gDevCB.fd, protocol::CMD_STOP);
    discardPending(gDevCB.fd);
    return false;
  }
  gDevCB.isStarted = true;
  return true;
}

void stopDevice() {
  if (!gDevCB.isStarted) return;
  discardPending(gDevCB.fd);
  sendCommand(gDevCB.fd, protocol::CMD_STOP);
  discardPending(gDevCB.fd);
  gDevCB.stopFlag.store(true);
  if (gDevCB.rxTask.joinable()) gDevCB.rxTask.join();
  gDevCB.isStarted = false;

  const FrameQueue::Statistics stats = gDevCB.queue.statistics();
  // The stop command went out after the loss too, but nothing says the device took it.
  logMsg(gDevCB.lost.load() ? "Stop - device was lost " : "Stop - device is stopped successfully ");
  logMsg("- read %d data frames in ", static_cast<int>(stats.framesRead));
  logMsg("%d calls (efficiency ", static_cast<int>(stats.readCalls));
  if (stats.readCalls != 0) {
    // Rounded half up. In 64 bits: 32-bit products overflow after about 75 minutes of streaming.
    const std::uint64_t percent =
        (std::uint64_t{stats.framesRead} * 1000u / stats.readCalls + 5u) / 10u;
    logMsg("%d%%)\n", static_cast<int>(percent));
  } else {
    logMsg("not measured)\n");
  }
  logMsg("Lost frames (queue overloaded): %d\n", static_cast<int>(stats.framesLost));
  logMsg("Sync error: %d\n", static_cast<int>(gDevCB.receiver.syncErrors()));
}

}  // namespace cardilo::serial
