// Open: find the bridge by serial number (or the first usable one), open it, learn the device and
// prepare its buffers.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "bridge_api.h"
#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/device_types.h"
#include "device_lifecycle.h"
#include "device_table.h"
#include "log.h"
#include "open_mutex.h"

namespace acqlink {
namespace {

using cardilo::protocol::TypeMatch;

// Reads the serial number of bridge `index` into `serial` (NUL-terminated).
bool ReadSerial(DWORD index, char (&serial)[bridge::kProductStringSize + 1]) {
  char buffer[bridge::kProductStringSize] = {};
  if (SI_GetProductString(index, buffer, bridge::kSerialNumberOption) != bridge::kSuccess) return false;
  std::memcpy(serial, buffer, sizeof buffer);
  serial[bridge::kProductStringSize] = '\0';
  return true;
}

// Bridge index whose serial number is `serial`; -1 when the count fails or none matches.
long FindBridge(const char* serial) {
  DWORD count = 0;
  if (SI_GetNumDevices(&count) != bridge::kSuccess) return -1;
  for (DWORD index = 0; index < count; ++index) {
    char candidate[bridge::kProductStringSize + 1];
    if (ReadSerial(index, candidate) && std::strcmp(candidate, serial) == 0) return static_cast<long>(index);
  }
  return -1;
}

void LogDeviceInfo(int number, const DEVINFO& info) {
  char name[9] = {};
  std::memcpy(name, info.Name, 8);
  log::Line("Device #%d: Name %s, Version %d.%02x, Date %02d-%02d-%04d\n", number, name,
            info.Version >> 8, info.Version & 0xFF, info.Date.Day, info.Date.Month, info.Date.Year);
}

// A device that a process left streaming (it ended with the device open) answers the query
// between frame bytes, so the reply does not decode. Stops the stream, reads and discards what the
// device sent before the stop reached it (until one read time-out passes quietly, bounded), and
// queries once more. False when the stop command cannot be sent.
bool StopStreamAndDiscard(DEVICE& device, int number) {
  log::Line("Device #%d Open: sending stop command and querying again\n", number);
  const std::uint8_t stop = cardilo::protocol::CMD_STOP;
  DWORD written = 0;
  if (SI_Write(device.Handle, &stop, 1, &written, nullptr) != bridge::kSuccess) {
    log::Line("Device #%d Open: SI_Write failed\n", number);
    return false;
  }
  constexpr int kDiscardReads = 10;  // at the device's rate a read fills in well under 100 ms
  std::uint8_t discard[256];
  for (int read = 0; read < kDiscardReads; ++read) {
    DWORD received = 0;
    if (SI_Read(device.Handle, discard, sizeof discard, &received, nullptr) != bridge::kSuccess || received == 0) break;
  }
  return true;
}

// Steps after SI_Open: every failure closes the device again and gives null. A device whose
// bridge refuses to close is dropped all the same: a failed Open leaves nothing in the table.
void* FinishOpen(DEVICE* device) {
  const int number = table::Find(device);
  auto fail = [&](const char* format) -> void* {
    log::Line(format, number);
    if (CloseDevice(device) == 0) DropDevice(device);
    return nullptr;
  };

  if (SI_SetBaudRate(device->Handle, cardilo::protocol::kBaudRate) != bridge::kSuccess)
    return fail("Device #%d Open: SI_SetBaudRate failed\n");
  log::Line("Device #%d Open: SI_SetBaudRate success\n", number);

  if (SI_SetTimeouts(bridge::kTimeoutMs, bridge::kTimeoutMs) != bridge::kSuccess)
    return fail("Device #%d Open: SI_SetTimeouts failed\n");
  log::Line("Device #%d Open: SI_SetTimeouts success\n", number);

  device->RunEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (device->RunEvent == nullptr) return fail("Device #%d Open: CreateEvent failed\n");
  log::Line("Device #%d Open: CreateEvent success\n", number);

  if (QueryDevice(device) == nullptr && (!StopStreamAndDiscard(*device, number) || QueryDevice(device) == nullptr))
    return fail("Device #%d Open: QueryDevice failed\n");
  log::Line("Device #%d Open: QueryDevice success\n", number);

  LogDeviceInfo(number, device->DevInfo);

  const auto choice = cardilo::protocol::ChooseDeviceType(device->DevInfo);
  if (choice.match == TypeMatch::UnsupportedVersion)
    return fail("Device #%d Open: VELTAR v4.7 out of v4.x just supported\n");
  if (choice.match != TypeMatch::Supported) return fail("Device #%d Open: device type is not supported\n");
  device->Type = choice.type;
  device->FrameSize = choice.frameSize;
  device->Frames = cardilo::protocol::FrameExtractor(choice.frameSize);

  device->RawBuf = static_cast<std::uint8_t*>(std::calloc(kBlockFrames, device->FrameSize));
  if (device->RawBuf == nullptr) return fail("Device #%d Open: buffer memory allocation failed\n");
  log::Line("Device #%d Open: buffer memory allocation success\n", number);
  device->FrameRing = static_cast<DATAFRAME*>(std::calloc(kRingFrames, sizeof(DATAFRAME)));
  if (device->FrameRing == nullptr) return fail("Device #%d Open: DATAFRAME memory allocation failed\n");
  log::Line("Device #%d Open: DATAFRAME memory allocation success\n", number);
  device->WritePos = device->FrameRing;
  device->ReadPos = device->FrameRing + kRingFrames - 1;

  log::Line("Device #%d Open success\n", number);
  log::Line("Opened %d device(s)\n", table::Count());
  return device;
}

void* OpenBySerial(const char* serial, DWORD bridgeCount) {
  log::Line("Found %d USB Xpress device(s)\n", static_cast<int>(bridgeCount));
  if (table::FindSerial(serial) != nullptr) {
    log::Line("Device #%d Open: device is already opened\n", table::Count());
    return nullptr;
  }
  if (!open_mutex::Acquire()) {
    log::Line("Device #%d Open: mutex waiting timeout or failed\n", table::Count());
    return nullptr;
  }

  auto* device = static_cast<DEVICE*>(std::calloc(1, sizeof(DEVICE)));
  void* result = nullptr;
  const int number = table::NextPosition();
  if (device == nullptr) {
    log::Line("Device #%d Open: memory allocation failed\n", number);
  } else {
    std::strncpy(device->Serial, serial, kSerialSize - 1);
    const long index = FindBridge(device->Serial);
    if (index < 0) {
      log::Line("Device #%d Open: unknown serial number\n", number);
      std::free(device);
    } else if (SI_Open(static_cast<DWORD>(index), &device->Handle) != bridge::kSuccess) {
      log::Line("Device #%d Open: SI_Open failed\n", number);
      std::free(device);
    } else {
      log::Line("Device #%d Open: SI_Open success\n", number);
      table::Add(device);
      result = FinishOpen(device);
    }
  }
  open_mutex::Release();
  return result;
}

}  // namespace
}  // namespace acqlink

using namespace acqlink;

ACQLINK_API void* Open(const char* serial) {
  if (table::Count() >= MAXDEVS) {
    log::Line("Device #%d Open: number of devices exceeds MAXDEVS parameter\n", table::Count());
    return nullptr;
  }
  DWORD count = 0;
  if (SI_GetNumDevices(&count) != bridge::kSuccess) {
    log::Line("Device #%d Open: SI_GetNumDevices failed\n", table::Count());
    return nullptr;
  }
  if (count == 0) {
    log::Line("Device #%d Open: no USB devices found\n", table::Count());
    return nullptr;
  }
  if (serial != nullptr) return OpenBySerial(serial, count);

  for (DWORD index = 0; index < count; ++index) {
    char candidate[bridge::kProductStringSize + 1];
    if (!ReadSerial(index, candidate)) continue;
    log::Line("Device #%d serial number: %s\n", static_cast<int>(index), candidate);
    if (void* device = Open(candidate)) return device;
  }
  return nullptr;
}
