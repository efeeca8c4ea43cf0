#pragma once
// The record of one open device; its address is the handle that Open gives the caller.
#include <windows.h>

#include <cstdint>

#include "acqlink/acqlink.h"
#include "cardilo/protocol/frame_extractor.h"

namespace acqlink {

inline constexpr int kRingFrames = 512;
inline constexpr int kBlockFrames = 96;  // Read fetches whole blocks of this many frames
inline constexpr int kMaxChannels = 16;
inline constexpr int kSerialSize = 80;

struct DEVICE {
  int Type;
  unsigned ChanMask;
  DEVINFO DevInfo;
  CHANINFO ChanInfo[kMaxChannels];
  HANDLE Handle;          // bridge handle
  char Serial[kSerialSize];
  HANDLE RunEvent;        // manual reset; signalled while running
  DATAFRAME* FrameRing;   // kRingFrames records
  DATAFRAME* WritePos;    // slot the next decoded frame fills
  DATAFRAME* ReadPos;     // slot last handed to the caller
  int FrameSize;
  std::uint8_t* RawBuf;   // FrameSize * kBlockFrames bytes: one block as the bridge hands it over
  // Cuts the blocks into frames by the CRC, holds a partial frame for the next block and counts
  // the bytes skipped. Made for the device's frame size by Open.
  cardilo::protocol::FrameExtractor Frames;
  unsigned FrameCounter;
  unsigned OverflowFrames;
  unsigned ReadCalls;
  unsigned FramesReturned;
  int RdacMin;
  int RdacMax;
  unsigned MaxSiRead;
  // Kept in step with RunEvent by Start and Stop: the running test reads this flag instead of
  // waiting on the event, which costs a kernel round trip on every Read.
  bool Running;
};

// Running means RunEvent is signalled (mirrored in Running); tested without waiting. A device
// whose event was released (after a failed close) never counts as running.
bool IsRunning(const DEVICE& device);

// Releases the ring, the raw buffer and the run event, each if present, and clears the pointers
// so that nothing can touch them again.
void ReleaseBuffers(DEVICE& device);

// Signals or resets RunEvent together with its mirror.
void SetRunning(DEVICE& device, bool running);

}  // namespace acqlink
