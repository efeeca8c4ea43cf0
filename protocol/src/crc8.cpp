/*
 * Defines the CRC-8 step table from an included list, and the bit-serial register that the tests
 * compare the table-driven Crc8 against.
 */
#include "cardilo/protocol/crc8.h"

namespace cardilo::protocol {

const std::uint8_t kCrc8Table[256] = {
#include "crc8_table.inc"
};

std::uint8_t Crc8ShiftRegister(std::span<const std::uint8_t> data) {
  unsigned reg = 0;
  for (std::uint8_t byte : data) {
    for (int bit = 7; bit >= 0; --bit) {
      // The bit shifted out decides the XOR while the data bit enters at bit 0, so the register
      // runs eight bits behind the table CRC.
      const bool top = (reg & 0x80) != 0;
      reg = ((reg << 1) | ((byte >> bit) & 1u)) & 0xFF;
      if (top) reg ^= 0x31;
    }
  }
  return std::uint8_t(reg);
}

}  // namespace cardilo::protocol
