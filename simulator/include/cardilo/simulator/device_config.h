#pragma once
// What a simulated device is: its identity (DEVINFO and frame layout) and the faults it shows.
#include <cstdint>

#include "cardilo/protocol/records.h"

namespace cardilo::simulator {

struct DeviceConfig {
  int type = 8;                    // device type 1..12: decides the frame layout
  protocol::DEVINFO info{};        // what the device answers to the device query

  // A device of `type` with its family name, a supported firmware version, and sensible fields.
  // Throws std::invalid_argument for a type outside 1..12.
  static DeviceConfig ForType(int type);
  int frameSize() const;           // from type and info.Version
};

// Faults the device can show; all off by default. Frame-related counts are in frames.
struct FaultConfig {
  std::uint32_t garbageEvery = 0;   // after every N-th frame send garbageBytes random bytes
  std::uint32_t garbageBytes = 3;
  std::uint32_t corruptEvery = 0;   // flip one byte inside every N-th frame
  bool silent = false;              // answer nothing, send no frames
  int replyExtraBytes = 0;          // >0: that many extra framing bytes after a record reply
                                    // (67 bytes for +1); <0: drop that many bytes from its end
                                    // (65 for -1: still 32 payload bytes; -2 leaves 31)
  int replyPayloadDelta = 0;        // -1: records of 31 payload bytes, +1: 33
  double unplugAfterSeconds = 0;    // the front-end drops the line after this time; 0: never
};

}  // namespace cardilo::simulator
