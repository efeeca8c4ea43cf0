#pragma once
// Builds the data frames of one device type from an ECG value: the inverse of the hosts' slot-0
// decoding, with fixed plausible values in the other channels, and the CRC last.
#include <cstdint>

#include "cardilo/simulator/device_config.h"

namespace cardilo::simulator {

class FrameEncoder {
 public:
  explicit FrameEncoder(const DeviceConfig& config);
  int frameSize() const { return frameSize_; }
  // Device units added to the ECG in layouts whose slot 0 carries only positive values (types 6,
  // 7 and 9); 0 for the others. Hosts see it as a constant offset that their filters remove.
  double ecgOffset() const;
  // Writes frameSize() bytes; values beyond the 24-bit range are clipped.
  void Encode(double ecg, std::uint8_t* frame) const;

 private:
  int type_;
  std::uint16_t version_;
  int frameSize_;
};

}  // namespace cardilo::simulator
