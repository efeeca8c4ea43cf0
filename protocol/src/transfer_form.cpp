/*
 * Decodes and encodes the 7-bit pair form of records. The decoder walks the wire once and counts
 * every pair, even past the capacity of out. The encoder writes canonical pairs that the decoder
 * maps back to the same bytes.
 */
#include "cardilo/protocol/transfer_form.h"

#include <stdexcept>

namespace cardilo::protocol {

std::size_t DecodeTransferForm(std::span<const std::uint8_t> wire, std::span<std::uint8_t> out) {
  std::size_t found = 0;
  std::size_t i = 0;
  const std::size_t n = wire.size();
  while (i < n) {
    const std::uint8_t d = wire[i];
    if (IsFramingByte(d)) { ++i; continue; }
    // A lone last byte has no partner and does not count.
    if (i + 1 == n) break;
    const std::uint8_t next = wire[i + 1];
    // A high byte with bit 7 set cannot be a partner, so d alone is dropped and next is tried as a
    // low byte.
    if (next & 0x80) { ++i; continue; }
    // The sum wraps in a byte: d = 0xC5 with next = 0x01 gives (0xC5 + 0x80) mod 256 = 0x45.
    if (found < out.size()) out[found] = std::uint8_t(d + 128u * next);
    ++found;
    i += 2;
  }
  return found;
}

void EncodeTransferForm(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& wire) {
  wire.reserve(wire.size() + 2 * payload.size());
  for (std::uint8_t b : payload) {
    wire.push_back(b & 0x7F);
    wire.push_back(b >> 7);
  }
}

std::vector<std::uint8_t> EncodeRecordReply(std::span<const std::uint8_t> payload,
                                            std::uint8_t lead, std::uint8_t trail) {
  // A framing byte outside 0x80-0xBF could pair with a payload byte when decoded, so it is
  // refused.
  if (!IsFramingByte(lead) || !IsFramingByte(trail))
    throw std::invalid_argument("framing bytes must lie in 0x80-0xBF");
  std::vector<std::uint8_t> wire;
  wire.reserve(2 + 2 * payload.size());
  wire.push_back(lead);
  EncodeTransferForm(payload, wire);
  wire.push_back(trail);
  return wire;
}

}  // namespace cardilo::protocol
