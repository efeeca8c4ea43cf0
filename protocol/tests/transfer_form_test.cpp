/*
 * Tests the transfer form, where each payload byte travels as a low byte and a high byte below
 * 0x80, and the byte is low + high * 128 modulo 256. The decoder skips framing bytes 0x80..0xBF
 * anywhere, drops a byte left without a partner, and counts payload that does not fit the output.
 * Decode wraps DecodeTransferForm with a fixed capacity so that every case reduces to comparing
 * vectors.
 */
#include "cardilo/protocol/transfer_form.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cardilo/protocol/commands.h"

namespace cardilo::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Decode(const Bytes& wire, std::size_t capacity = 64, std::size_t* found = nullptr) {
  Bytes out(capacity);
  // The returned count may exceed the capacity, so the result is cut to whichever is smaller.
  const std::size_t n = DecodeTransferForm(wire, out);
  if (found) *found = n;
  out.resize(std::min(n, capacity));
  return out;
}

TEST(TransferForm, EveryByteValueRoundTrips) {
  Bytes payload(256);
  for (int i = 0; i < 256; ++i) payload[std::size_t(i)] = std::uint8_t(i);
  Bytes wire;
  EncodeTransferForm(payload, wire);
  // Two wire bytes per payload byte; the odd-indexed ones are the high bytes.
  ASSERT_EQ(wire.size(), 512u);
  for (std::size_t i = 1; i < wire.size(); i += 2) EXPECT_LT(wire[i], 0x80);  // high bytes
  EXPECT_EQ(Decode(wire, 256), payload);
}

TEST(TransferForm, DecodingRuleCases) {
  struct Case {
    const char* what;
    Bytes wire;
    Bytes payload;
  };
  // Worked cases: {0x05, 0x01} is 0x05 + 128 = 0x85; {0x7F, 0x7F} is 0x7F + 0x3F80, or 0xFF modulo
  // 256; {0xC5, 0x01} is 0x145, or 0x45.
  const Case cases[] = {
      {"empty", {}, {}},
      {"lone last byte is dropped", {0x05}, {}},
      {"pair", {0x05, 0x01}, {0x85}},
      {"framing bytes anywhere", {0x90, 0x05, 0x01, 0xBF, 0x06, 0x00, 0x80}, {0x85, 0x06}},
      {"low byte in C0-FF sums modulo 256", {0xC5, 0x01}, {0x45}},
      {"largest pair", {0x7F, 0x7F}, {0xFF}},
      {"byte before a framing byte is skipped alone", {0x05, 0x85, 0x01, 0x00}, {0x01}},
      {"byte before a C0-FF byte is skipped, that one pairs on", {0x05, 0xC1, 0x01}, {0x41}},
      {"run of high-bit bytes", {0xC0, 0xC1, 0xFF, 0x7E, 0x01}, {0xFF}},
      {"only framing bytes", {0x80, 0x90, 0xA2, 0xBF}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.wire), c.payload) << c.what;
}

TEST(TransferForm, CountsPayloadBeyondCapacityWithoutStoringIt) {
  Bytes payload(33, 0x5A);
  payload.back() = 0x99;
  const Bytes wire = EncodeRecordReply(payload, CMD_QUERY_DEVICE);
  std::size_t found = 0;
  const Bytes stored = Decode(wire, 32, &found);
  // The 33rd byte, 0x99, is counted but not stored.
  EXPECT_EQ(found, 33u);
  EXPECT_EQ(stored, Bytes(32, 0x5A));
}

TEST(TransferForm, RecordReplyShapeAndTolerance) {
  std::array<std::uint8_t, kRecordSize> record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = std::uint8_t(i * 37 + 200);
  const Bytes wire = EncodeRecordReply(record, CMD_QUERY_DEVICE, 0xAA);
  // A command byte first, then the payload pairs, then the trailing byte.
  ASSERT_EQ(wire.size(), kRecordReplySize);
  EXPECT_EQ(wire.front(), CMD_QUERY_DEVICE);
  EXPECT_EQ(wire.back(), 0xAA);
  const Bytes expected(record.begin(), record.end());
  EXPECT_EQ(Decode(wire), expected);

  Bytes withoutLead(wire.begin() + 1, wire.end());
  EXPECT_EQ(Decode(withoutLead), expected);  // the framing byte changes nothing
  // Dropping the trailer and the last high byte leaves the last low byte alone, and it is dropped.
  Bytes cutShort(wire.begin(), wire.end() - 2);  // lost last high byte: 31 pairs
  EXPECT_EQ(Decode(cutShort).size(), 31u);

  // A command below the framing range, or a trailer outside it, is refused.
  EXPECT_THROW(EncodeRecordReply(record, 0x10), std::invalid_argument);
  EXPECT_THROW(EncodeRecordReply(record, 0x90, 0xC0), std::invalid_argument);
}

}  // namespace
}  // namespace cardilo::protocol
