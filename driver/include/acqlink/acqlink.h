#pragma once
// acqlink.dll: the Windows driver library of the acquisition devices behind a USB-to-UART bridge.
//
// A device handle is the address of the library's device record; it stays valid until a successful
// Close. The record that Read returns stays unchanged until the next Read on the same device.
#include <cstdint>

#include "cardilo/protocol/records.h"

namespace acqlink {

// One decoded data frame: channel slots 0-15 (floats, or unsigned integers for status slots) and
// the frame number counted from 0 at Start.
union DATASLOT {
  float Value;
  std::uint32_t Integer;
};

struct DATAFRAME {
  DATASLOT Chan[16];
  std::uint32_t FrameNumber;
};
static_assert(sizeof(DATAFRAME) == 68);

inline constexpr int MAXDEVS = 8;

using DEVINFO = cardilo::protocol::DEVINFO;
using CHANINFO = cardilo::protocol::CHANINFO;

}  // namespace acqlink

#ifdef ACQLINK_BUILDING
#define ACQLINK_API extern "C" __declspec(dllexport)
#else
#define ACQLINK_API extern "C" __declspec(dllimport)
#endif

// Opens the device with this serial number, or the first usable device when `serial` is null.
ACQLINK_API void* Open(const char* serial);
// 1 on success; a running device is refused.
ACQLINK_API int Close(void* device);
// Starts the data stream; 1 on success.
ACQLINK_API int Start(void* device, unsigned channelMask);
// Stops the data stream and logs the statistics of the run; 1 when the stop command went out.
ACQLINK_API int Stop(void* device);
// The next decoded frame, or null when none is waiting. Never waits for the device. The thread's
// last error tells whether the bridge answered this call: ERROR_SUCCESS, or ERROR_READ_FAULT when
// its queue check or read failed (a record from the ring may still be returned then).
ACQLINK_API const acqlink::DATAFRAME* Read(void* device);
ACQLINK_API const acqlink::DEVINFO* QueryDevice(void* device);
ACQLINK_API const acqlink::CHANINFO* QueryChannel(void* device, unsigned channel);
ACQLINK_API int SendByte(void* device, int value);

// Signatures as a run-time binder sees them.
namespace acqlink {
using OpenFn = void* (*)(const char*);
using CloseFn = int (*)(void*);
using StartFn = int (*)(void*, unsigned);
using StopFn = int (*)(void*);
using ReadFn = const DATAFRAME* (*)(void*);
}  // namespace acqlink
