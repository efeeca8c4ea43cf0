#pragma once
// The family of devices: type numbers, names and frame sizes.
#include <cstdint>
#include <string_view>

#include "cardilo/protocol/records.h"

namespace cardilo::protocol {

inline constexpr int kMinDevType = 1;
inline constexpr int kMaxDevType = 12;
// The serial host handles only this layout.
inline constexpr int kSerialDevType = 8;
inline constexpr int kSerialFrameSize = 7;
// Largest frame of any type.
inline constexpr int kMaxFrameSize = 14;

// The name that identifies type `type` (1..12), e.g. "RQ2710A"; empty for other numbers.
std::string_view DeviceTypeName(int type);

// Frame length of a type for a firmware version; 0 for an unknown type.
int FrameSizeFor(int type, std::uint16_t version);

enum class TypeMatch {
  Supported,           // type and frame size are set
  UnknownName,         // the name matches no type
  UnsupportedVersion,  // "VELTAR" with a version other than below 0x0400 or exactly 0x0470
};

struct DeviceTypeChoice {
  TypeMatch match = TypeMatch::UnknownName;
  int type = 0;        // 1..12 when Supported (also set for UnsupportedVersion)
  int frameSize = 0;   // when Supported
};

// Chooses the type by comparing Name with the type names, terminating NUL included, in table
// order; the first match wins (so "VELTAR5" is type 6, never type 7).
DeviceTypeChoice ChooseDeviceType(const DEVINFO& info);

}  // namespace cardilo::protocol
