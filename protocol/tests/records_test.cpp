/*
 * Checks the 32-byte DEVINFO wire record: the byte offsets and little-endian order
 * SerializeDevInfo writes, the round trip through a record reply and DecodeTransferForm, and how
 * names longer than 8 bytes and input shorter than a record are handled.
 */
#include "cardilo/protocol/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/transfer_form.h"

namespace cardilo::protocol {
namespace {

DEVINFO Sample() {
  DEVINFO info{};
  SetDeviceName(info, "RQ2710A");
  info.Version = 0x0470;
  info.Date = {15, 3, 2019};
  info.MaxChans = 2;
  info.Reserved = 0xDEADBEEF;
  info.ADC = 24;
  info.MaxSamp = 960;
  return info;
}

TEST(DevInfo, WireLayoutIsLittleEndianAtTheFixedOffsets) {
  const auto bytes = SerializeDevInfo(Sample());
  // The name fills the first 8 bytes, padded with NUL.
  EXPECT_EQ(std::memcmp(bytes.data(), "RQ2710A\0", 8), 0);
  // Version sits at 8..9, low byte first; day, month and year at 10, 12 and 14..15; MaxChans at
  // 16, Reserved at 20..23, ADC at 24, MaxSamp at 28..29.
  EXPECT_EQ(bytes[8], 0x70);
  EXPECT_EQ(bytes[9], 0x04);
  EXPECT_EQ(bytes[10], 15);
  EXPECT_EQ(bytes[12], 3);
  EXPECT_EQ(bytes[14], 2019 & 0xFF);
  EXPECT_EQ(bytes[15], 2019 >> 8);
  EXPECT_EQ(bytes[16], 2);
  EXPECT_EQ(bytes[20], 0xEF);
  EXPECT_EQ(bytes[23], 0xDE);
  EXPECT_EQ(bytes[24], 24);
  EXPECT_EQ(bytes[28], 960 & 0xFF);
  EXPECT_EQ(bytes[29], 960 >> 8);

  // The struct is the wire record on this (little-endian) host, so hosts may hand out its address.
  const DEVINFO info = Sample();
  // Holds only on a little-endian host whose struct layout matches these offsets.
  EXPECT_EQ(std::memcmp(&info, bytes.data(), 32), 0);
}

TEST(DevInfo, ReplyDecodesToTheSameRecord) {
  const auto record = SerializeDevInfo(Sample());
  const auto wire = EncodeRecordReply(record, CMD_QUERY_DEVICE);
  std::uint8_t payload[32];
  ASSERT_EQ(DecodeTransferForm(wire, payload), 32u);
  const DEVINFO back = ParseDevInfo(payload);
  EXPECT_EQ(DeviceName(back), "RQ2710A");
  EXPECT_EQ(back.Version, 0x0470);
  // 0x0470 splits into its high byte 4 and its low byte 0x70, which is 112.
  EXPECT_EQ(VersionMajor(back.Version), 4u);
  EXPECT_EQ(VersionMinor(back.Version), 112u);
  EXPECT_EQ(back.Date.Year, 2019);
  EXPECT_EQ(back.MaxSamp, 960u);
}

TEST(DevInfo, NamesWithoutNulAndShortInput) {
  DEVINFO info{};
  SetDeviceName(info, "ABCDEFGHIJ");  // cut to 8, no NUL inside
  EXPECT_EQ(DeviceName(info), "ABCDEFGH");
  // Ten bytes give the name and the Version; fields beyond the input come out as zero, as MaxSamp
  // shows.
  const std::uint8_t shortInput[10] = {'K', 'X', 0, 0, 0, 0, 0, 0, 0x34, 0x12};
  const DEVINFO parsed = ParseDevInfo(shortInput);
  EXPECT_EQ(DeviceName(parsed), "KX");
  EXPECT_EQ(parsed.Version, 0x1234);
  EXPECT_EQ(parsed.MaxSamp, 0u);
}

}  // namespace
}  // namespace cardilo::protocol
