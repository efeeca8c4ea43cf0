#pragma once
// The acquisition device behind one simulated bridge, as the bridge sees it: bytes in, replies
// and data frames out. Time is the bridge's business; the device only counts frames.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bridge_config.h"

namespace usbsim {

class SimDevice {
 public:
  virtual ~SimDevice() = default;
  // Command bytes from the host; any immediate answer is appended to `reply`.
  virtual void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) = 0;
  // True between the start and the stop command.
  virtual bool Streaming() const = 0;
  // Appends the next `frames` data frames of the stream.
  virtual void Stream(std::uint64_t frames, std::vector<std::uint8_t>& out) = 0;
  // Lets `frames` frames go by without encoding them (they were lost on the way).
  virtual void Skip(std::uint64_t frames) = 0;
};

// The device model configured for one bridge.
std::unique_ptr<SimDevice> MakeDevice(const BridgeConfig& config);

}  // namespace usbsim
