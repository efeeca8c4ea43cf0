#pragma once
// CRC-8 of the data frames: polynomial 0x31, MSB first, initial value 0, no reflection, no final
// XOR ("123456789" gives 0xA2). A frame's last byte is the CRC of the bytes before it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace cardilo::protocol {

// CRC step table: kCrc8Table[c ^ byte] is the CRC after `byte` when it was c before.
extern const std::uint8_t kCrc8Table[256];

// CRC of `data` (table driven).
inline std::uint8_t Crc8(std::span<const std::uint8_t> data) {
  std::uint8_t crc = 0;
  for (std::uint8_t b : data) crc = kCrc8Table[crc ^ b];
  return crc;
}

// The hosts' shift register run over `data`: for every byte, bit 7 first, the data bit is shifted
// into bit 0 and 0x31 is XORed when the bit shifted out was set. Kept as the reference for Crc8.
std::uint8_t Crc8ShiftRegister(std::span<const std::uint8_t> data);

// True when the register over the whole frame, CRC byte included, ends at 0; equivalently the
// last byte is the CRC of the others, and the CRC of the whole frame is 0. An empty frame never
// checks.
inline bool CheckFrame(std::span<const std::uint8_t> frame) {
  return !frame.empty() && Crc8(frame) == 0;
}

}  // namespace cardilo::protocol
