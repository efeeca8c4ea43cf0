#pragma once
// Command bytes that the host sends to the acquisition device.
#include <array>
#include <cstdint>

namespace cardilo::protocol {

inline constexpr std::uint8_t CMD_STOP = 0xD0;          // the device stops sending data frames
inline constexpr std::uint8_t CMD_START = 0xC0;         // the device streams data frames until stopped
inline constexpr std::uint8_t CMD_QUERY_DEVICE = 0x90;  // the device answers with DEVINFO in transfer form
inline constexpr std::uint8_t CMD_QUERY_CHANNEL = 0xA2; // first of three bytes: 0xA2, channel, 0x00

// The three bytes of a channel query; the channel is 0-based.
constexpr std::array<std::uint8_t, 3> QueryChannelCommand(std::uint8_t channel) {
  return {CMD_QUERY_CHANNEL, channel, 0x00};
}

// Serial line settings of the device (8 data bits, no parity, one stop bit, no flow control).
inline constexpr unsigned kBaudRate = 230400;
// Data frames per second at the device's nominal rate.
inline constexpr unsigned kFramesPerSecond = 960;

}  // namespace cardilo::protocol
