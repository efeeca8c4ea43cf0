#pragma once
// The 7-bit transfer form in which the device sends its 32-byte records.
//
// Each payload byte travels as a low byte and a high byte with bit 7 clear; the payload byte is
// (low + 128 * high) mod 256. Wire bytes 0x80-0xBF are framing bytes and carry no payload.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cardilo::protocol {

// A record reply: one framing byte, 32 pairs, one framing byte.
inline constexpr std::size_t kRecordSize = 32;
inline constexpr std::size_t kRecordReplySize = 2 + 2 * kRecordSize;  // 66 wire bytes
// Hosts read at most this many bytes for one reply.
inline constexpr std::size_t kReplyReadLimit = 80;

constexpr bool IsFramingByte(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// Decodes wire bytes by the hosts' rule, storing at most out.size() payload bytes into out.
// Returns how many payload bytes the wire bytes hold, which may exceed out.size(): a host that
// requires exactly 32 bytes compares the result with 32.
//   - a framing byte is skipped;
//   - a last byte without partner is dropped;
//   - a byte whose successor has bit 7 set is skipped alone (the successor is looked at next);
//   - otherwise the pair (d, next) gives (d + 128 * next) mod 256, any d in 0x00-0x7F or 0xC0-0xFF.
std::size_t DecodeTransferForm(std::span<const std::uint8_t> wire, std::span<std::uint8_t> out);

// Appends the canonical pair (b & 0x7F, b >> 7) for every payload byte to `wire`.
void EncodeTransferForm(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& wire);

// A whole reply as the device sends it: `lead` (e.g. a copy of the command byte), the pairs, and
// `trail`. Both framing bytes must lie in 0x80-0xBF.
std::vector<std::uint8_t> EncodeRecordReply(std::span<const std::uint8_t> payload,
                                            std::uint8_t lead, std::uint8_t trail = 0x80);

}  // namespace cardilo::protocol
