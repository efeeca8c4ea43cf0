/*
 * Runs ChooseDeviceType over a table of names and versions. The table covers type 7's version
 * gate, the version-dependent frame sizes of types 10 and 12, and names that differ only by a
 * trailing character. It then checks that every type's own name maps back to that type and that
 * the frame sizes fit.
 */
#include "cardilo/protocol/device_types.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cardilo::protocol {
namespace {

// The 9-char array takes any literal of up to 8 characters; only 8 bytes are copied, so an
// 8-character name such as "RQ2710AX" leaves Name without a NUL.
DEVINFO Info(const char (&name)[9], std::uint16_t version) {
  DEVINFO info{};
  std::memcpy(info.Name, name, 8);
  info.Version = version;
  return info;
}

TEST(DeviceTypes, ChoiceByNameAndVersion) {
  struct Case {
    char name[9];
    std::uint16_t version;
    TypeMatch match;
    int type;
    int frameSize;
  };
  // Type 11 is 13 bytes at any version while type 12 switches to 14 at 0x0200; the empty name
  // fails because no type name is empty.
  const Case cases[] = {
      {"KX-31A", 0x0100, TypeMatch::Supported, 1, 10},
      {"KX-35E", 0x0100, TypeMatch::Supported, 5, 10},
      {"VELTAR5", 0x0999, TypeMatch::Supported, 6, 8},  // never type 7
      {"VELTAR", 0x0470, TypeMatch::Supported, 7, 8},
      {"VELTAR", 0x03FF, TypeMatch::Supported, 7, 8},
      {"VELTAR", 0x0450, TypeMatch::UnsupportedVersion, 7, 0},
      {"VELTAR", 0x0400, TypeMatch::UnsupportedVersion, 7, 0},
      {"RQ2710A", 0x0100, TypeMatch::Supported, 8, 7},
      {"RQ3710A", 0x0100, TypeMatch::Supported, 9, 10},
      {"RQ4710A", 0x01FF, TypeMatch::Supported, 10, 13},
      {"RQ4710A", 0x0200, TypeMatch::Supported, 10, 14},
      {"RQ4710B", 0x0300, TypeMatch::Supported, 11, 13},
      {"RQ4710D", 0x0100, TypeMatch::Supported, 12, 13},
      {"RQ4710D", 0x0210, TypeMatch::Supported, 12, 14},
      {"RQ4710C", 0x0100, TypeMatch::UnknownName, 0, 0},
      {"KX-31AB", 0x0100, TypeMatch::UnknownName, 0, 0},  // the NUL is part of the name
      {"RQ2710AX", 0x0100, TypeMatch::UnknownName, 0, 0},
      {"", 0x0100, TypeMatch::UnknownName, 0, 0},
  };
  for (const auto& c : cases) {
    const DeviceTypeChoice choice = ChooseDeviceType(Info(c.name, c.version));
    EXPECT_EQ(choice.match, c.match) << c.name << " " << c.version;
    EXPECT_EQ(choice.type, c.type) << c.name;
    EXPECT_EQ(choice.frameSize, c.frameSize) << c.name << " " << c.version;
  }
}

TEST(DeviceTypes, NamesAndSizesForEveryType) {
  for (int type = kMinDevType; type <= kMaxDevType; ++type) {
    const std::string_view name = DeviceTypeName(type);
    ASSERT_FALSE(name.empty());
    DEVINFO info{};
    // DEVINFO{} zeroed Name, so the NUL after each name is present.
    std::memcpy(info.Name, name.data(), name.size());
    info.Version = 0x0200;
    // Version 0x0200 is below 0x0400, so type 7 also passes its gate here.
    const auto choice = ChooseDeviceType(info);
    EXPECT_EQ(choice.type, type);
    // Every frame must fit FrameExtractor's limit of kMaxFrameSize.
    EXPECT_LE(FrameSizeFor(type, 0x0200), kMaxFrameSize);
  }
  EXPECT_TRUE(DeviceTypeName(0).empty());
  EXPECT_TRUE(DeviceTypeName(13).empty());
  EXPECT_EQ(FrameSizeFor(13, 0), 0);
  // The serial constants agree with the size table.
  EXPECT_EQ(FrameSizeFor(kSerialDevType, 0), kSerialFrameSize);
}

}  // namespace
}  // namespace cardilo::protocol
