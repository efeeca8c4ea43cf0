/*
 * Maps a DEVINFO name to a device type by scanning a fixed name table in type order, and gives
 * each type's frame length. For types 10 and 12 that length depends on the firmware version.
 * ChooseDeviceType applies type 7's version gate before it looks up the frame size.
 */
#include "cardilo/protocol/device_types.h"

#include <array>
#include <cstring>

namespace cardilo::protocol {
namespace {

// Names in type order; the comparison includes the terminating NUL.
constexpr std::array<std::string_view, 12> kTypeNames = {
    "KX-31A", "KX-32B", "KX-33C", "KX-34D", "KX-35E", "VELTAR5",
    "VELTAR", "RQ2710A", "RQ3710A", "RQ4710A", "RQ4710B", "RQ4710D",
};

// Needs the name's bytes and then a NUL, so "KX-31AB" fails for "KX-31A" because Name[6] is 'B'.
bool NameIs(const DEVINFO& info, std::string_view name) {
  // name.size() + 1 <= 8 for every type name, so the NUL lies inside Name.
  return std::memcmp(info.Name, name.data(), name.size()) == 0 && info.Name[name.size()] == '\0';
}

}  // namespace

std::string_view DeviceTypeName(int type) {
  if (type < kMinDevType || type > kMaxDevType) return {};
  return kTypeNames[std::size_t(type - 1)];
}

int FrameSizeFor(int type, std::uint16_t version) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: return 10;
    case 6: case 7: return 8;
    case 8: return 7;
    case 9: return 10;
    // Version 0x01FF gives 13 bytes, 0x0200 gives 14.
    case 10: case 12: return version < 0x0200 ? 13 : 14;
    case 11: return 13;
    default: return 0;
  }
}

DeviceTypeChoice ChooseDeviceType(const DEVINFO& info) {
  for (int type = kMinDevType; type <= kMaxDevType; ++type) {
    if (!NameIs(info, kTypeNames[std::size_t(type - 1)])) continue;
    DeviceTypeChoice choice;
    choice.type = type;
    // Type 7 passes only below 0x0400 or at exactly 0x0470; 0x0450 returns UnsupportedVersion with
    // type 7 set and frameSize left 0.
    if (type == 7 && !(info.Version < 0x0400 || info.Version == 0x0470)) {
      choice.match = TypeMatch::UnsupportedVersion;
      return choice;
    }
    choice.match = TypeMatch::Supported;
    choice.frameSize = FrameSizeFor(type, info.Version);
    return choice;
  }
  // No name matched: the default choice, UnknownName with type and frameSize 0.
  return {};
}

}  // namespace cardilo::protocol
