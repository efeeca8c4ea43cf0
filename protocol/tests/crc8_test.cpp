/*
 * Checks the table CRC against the standard check value and the bit-serial register, and checks
 * that a frame passes only when its last byte is the CRC of the bytes before it.
 */
#include "cardilo/protocol/crc8.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace cardilo::protocol {
namespace {

std::vector<std::uint8_t> Bytes(const char* text) {
  return std::vector<std::uint8_t>(text, text + std::char_traits<char>::length(text));
}

TEST(Crc8, CheckValueOfTheNineDigits) {
  EXPECT_EQ(Crc8(Bytes("123456789")), 0xA2);
  auto withZero = Bytes("123456789");
  withZero.push_back(0);  // the register needs eight more bits to deliver the CRC
  EXPECT_EQ(Crc8ShiftRegister(withZero), 0xA2);
}

TEST(Crc8, TableAgreesWithTheShiftRegisterOnEveryFrameLength) {
  // A fixed seed keeps the random frames the same on every run.
  std::mt19937 rng(7);
  for (std::size_t len = 1; len <= 40; ++len) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::uint8_t> frame(len);
      for (auto& b : frame) b = std::uint8_t(rng());
      // The hosts accept a frame when the register over all of it is 0.
      EXPECT_EQ(CheckFrame(frame), Crc8ShiftRegister(frame) == 0) << "length " << len;
      if (len >= 2) {
        // Putting the CRC last makes the register over the whole frame end at 0.
        frame.back() = Crc8({frame.data(), len - 1});
        EXPECT_EQ(Crc8ShiftRegister(frame), 0);
        EXPECT_TRUE(CheckFrame(frame));
      }
    }
  }
}

TEST(Crc8, SevenByteFramePassesOnlyWithItsCrc) {
  std::vector<std::uint8_t> frame = {1, 2, 3, 4, 5, 6, 0};
  const std::uint8_t crc = Crc8({frame.data(), 6});
  // Tries all 256 last bytes; only the one equal to the CRC passes.
  for (int last = 0; last < 256; ++last) {
    frame[6] = std::uint8_t(last);
    EXPECT_EQ(CheckFrame(frame), last == crc) << last;
  }
  // An empty frame fails even though the CRC of no bytes is 0.
  EXPECT_FALSE(CheckFrame({}));
}

}  // namespace
}  // namespace cardilo::protocol
