// Start, Read and Stop: the data path. All reading and decoding happens inside the caller's Read.
#include <cstring>

#include "bridge_api.h"
#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/frame_decoding.h"
#include "device_table.h"
#include "log.h"

namespace acqlink {
namespace {

namespace proto = cardilo::protocol;

constexpr int kRdacType = 7;
constexpr std::uint16_t kRdacLoggedBelowVersion = 0x0400;
constexpr int kRdacStart = 0x7F;

DATAFRAME* NextSlot(const DEVICE& device, DATAFRAME* slot) {
  return slot + 1 == device.FrameRing + kRingFrames ? device.FrameRing : slot + 1;
}

void DecodeInto(DEVICE& device, const std::uint8_t* frame, DATAFRAME& record) {
  const proto::FrameLayout layout{device.Type, device.DevInfo.Version, device.FrameSize};
  std::uint32_t words[proto::kSlotCount];
  std::memcpy(words, record.Chan, sizeof words);
  proto::DecodeSlots(layout, frame, words);
  std::memcpy(record.Chan, words, sizeof words);
  if (device.Type == kRdacType) {
    const int rdac = frame[3];
    if (rdac < device.RdacMin) device.RdacMin = rdac;
    if (rdac > device.RdacMax) device.RdacMax = rdac;
  }
  record.FrameNumber = device.FrameCounter++;
}

// Puts a decoded frame into the ring. When the ring is full the unpublished slot at WritePos is
// reused, so the records already waiting stay complete and in order.
void Publish(DEVICE& device, const std::uint8_t* frame) {
  DecodeInto(device, frame, *device.WritePos);
  DATAFRAME* next = NextSlot(device, device.WritePos);
  if (next == device.ReadPos)
    ++device.OverflowFrames;
  else
    device.WritePos = next;
}

// Fetches one whole block when the bridge holds one. Failures are logged and give false; the
// caller goes on.
bool FetchBlock(DEVICE& device, int number) {
  DWORD queued = 0, status = 0;
  if (SI_CheckRXQueue(device.Handle, &queued, &status) != bridge::kSuccess) {
    log::Line("Device #%d Read: SI_CheckRXQueue failed\n", number);
    return false;
  }
  const DWORD block = static_cast<DWORD>(device.FrameSize) * kBlockFrames;
  if (queued < block) return true;
  // With the partial frame the extractor holds, a whole block.
  const DWORD wanted = block - static_cast<DWORD>(device.Frames.pending());
  DWORD received = 0;
  if (SI_Read(device.Handle, device.RawBuf, wanted, &received, nullptr) != bridge::kSuccess) {
    log::Line("Device #%d Read: SI_Read failed\n", number);
    return false;
  }
  if (received > wanted) received = wanted;  // never trust a count beyond the buffer
  if (received > device.MaxSiRead) device.MaxSiRead = received;
  device.Frames.Feed({device.RawBuf, received}, [&device](const std::uint8_t* frame) { Publish(device, frame); });
  return true;
}

// Read tells its caller through the thread's last error whether the bridge answered: a record (or
// none) alone cannot say that the device has gone. Set last, after anything that may change it.
const DATAFRAME* Answer(const DATAFRAME* record, DWORD lastError) {
  SetLastError(lastError);
  return record;
}

}  // namespace
}  // namespace acqlink

using namespace acqlink;

ACQLINK_API int Start(void* handle, unsigned mask) {
  const int number = table::Find(handle);
  if (number < 0) {
    log::Line("Device ? Start: invalid device handle\n");
    return 0;
  }
  DEVICE& device = *table::At(number);
  if (device.FrameRing == nullptr || device.RunEvent == nullptr) {
    // Only a device whose close failed lacks its buffers; it can only be closed again.
    log::Line("Device #%d Start: device buffers released\n", number);
    return 0;
  }
  if (IsRunning(device)) {
    log::Line("Device #%d Start: device is already running\n", number);
    return 0;
  }
  if (mask == 0) {
    log::Line("Device #%d Start: zero channel mask defined\n", number);
    return 0;
  }
  const unsigned shift = device.DevInfo.MaxChans % 32;
  device.ChanMask = mask & ((1u << shift) - 1u);

  std::memset(device.FrameRing, 0xFF, sizeof(DATAFRAME) * kRingFrames);
  device.WritePos = device.FrameRing;
  device.ReadPos = device.FrameRing + kRingFrames - 1;

  if (SI_FlushBuffers(device.Handle, 1, 1) != bridge::kSuccess) {
    log::Line("Device #%d Start: SI_FlushBuffers failed\n", number);
    return 0;
  }
  const std::uint8_t command = cardilo::protocol::CMD_START;
  DWORD written = 0;
  if (SI_Write(device.Handle, &command, 1, &written, nullptr) != bridge::kSuccess) {
    log::Line("Device #%d Start: SI_Write failed\n", number);
    return 0;
  }
  SetRunning(device, true);
  log::Line("Device #%d Start success\n", number);

  device.Frames.Reset();
  device.FrameCounter = 0;
  device.OverflowFrames = 0;
  device.ReadCalls = 0;
  device.FramesReturned = 0;
  device.MaxSiRead = 0;
  device.RdacMin = device.RdacMax = kRdacStart;
  return 1;
}

ACQLINK_API const DATAFRAME* Read(void* handle) {
  const int number = table::Find(handle);
  if (number < 0) {
    log::Line("Device ? Read: invalid device handle\n");
    return Answer(nullptr, ERROR_INVALID_HANDLE);
  }
  DEVICE& device = *table::At(number);
  if (device.FrameRing == nullptr) return Answer(nullptr, ERROR_INVALID_HANDLE);  // buffers released by a failed close
  const bool bridgeAnswered = !IsRunning(device) || FetchBlock(device, number);
  const DWORD lastError = bridgeAnswered ? ERROR_SUCCESS : ERROR_READ_FAULT;

  ++device.ReadCalls;
  DATAFRAME* next = NextSlot(device, device.ReadPos);
  if (next == device.WritePos) return Answer(nullptr, lastError);
  ++device.FramesReturned;
  device.ReadPos = next;
  return Answer(next, lastError);
}

ACQLINK_API int Stop(void* handle) {
  const int number = table::Find(handle);
  if (number < 0) {
    log::Line("Device ? Stop: invalid device handle\n");
    return 0;
  }
  DEVICE& device = *table::At(number);
  SetRunning(device, false);

  const std::uint8_t command = cardilo::protocol::CMD_STOP;
  DWORD written = 0;
  if (SI_Write(device.Handle, &command, 1, &written, nullptr) != bridge::kSuccess) {
    log::Line("Device #%d Stop: SI_Write failed\n", number);
    return 0;
  }
  log::Line("Device #%d Stop success\n", number);
  if (device.Type == kRdacType && device.DevInfo.Version < kRdacLoggedBelowVersion) {
    log::Line("- minimum RDAC value: %02Xh\n", device.RdacMin);
    log::Line("- maximum RDAC value: %02Xh\n", device.RdacMax);
  }
  log::Line("- bytes lost due to synchronization problems: %d\n", static_cast<unsigned>(device.Frames.syncErrors()));
  log::Line("- frames lost due to buffer overflow: %d\n", device.OverflowFrames);
  log::Line("- maximum bytes returned by SiRead: %d\n", device.MaxSiRead);
  if (device.ReadCalls != 0)
    log::Line("- read %d data frames in %d calls (efficiency %d%%)\n", device.FramesReturned, device.ReadCalls,
              (device.FramesReturned * 1000u / device.ReadCalls + 5u) / 10u);
  else
    log::Line("- read %d data frames in %d calls (efficiency not measured)\n", device.FramesReturned,
              device.ReadCalls);
  return 1;
}
