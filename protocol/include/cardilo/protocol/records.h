#pragma once
// DEVINFO and CHANINFO, the device's 32-byte information records (little-endian on the wire).
//
// The structs have exactly the wire layout on little-endian hosts, so a host may hand out their
// address as the record; Parse/Serialize convert explicitly and work on any host.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cardilo::protocol {

struct DEVDATE {
  std::uint16_t Day;
  std::uint16_t Month;
  std::uint16_t Year;
};

struct DEVINFO {
  char Name[8];            // ASCII, NUL-padded; not necessarily NUL-terminated
  std::uint16_t Version;   // major in the high byte, minor in the low byte (0x0470: 4, 0x70)
  DEVDATE Date;            // firmware date
  std::uint32_t MaxChans;  // number of channels
  std::uint32_t Reserved;  // not interpreted
  std::uint32_t ADC;       // only shown in logs
  std::uint32_t MaxSamp;   // only shown in logs
};
static_assert(sizeof(DEVINFO) == 32);
static_assert(offsetof(DEVINFO, Version) == 8 && offsetof(DEVINFO, Date) == 10);
static_assert(offsetof(DEVINFO, MaxChans) == 16 && offsetof(DEVINFO, ADC) == 24);
static_assert(offsetof(DEVINFO, MaxSamp) == 28);

// Contents are not interpreted by any host.
struct CHANINFO {
  std::uint8_t Data[32];
};
static_assert(sizeof(CHANINFO) == 32);

// Fields from 32 payload bytes; a shorter span leaves the missing tail zero.
DEVINFO ParseDevInfo(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 32> SerializeDevInfo(const DEVINFO& info);

// The name up to its first NUL, at most 8 characters.
std::string DeviceName(const DEVINFO& info);
void SetDeviceName(DEVINFO& info, std::string_view name);  // cut at 8, NUL-padded

constexpr unsigned VersionMajor(std::uint16_t version) { return version >> 8; }
constexpr unsigned VersionMinor(std::uint16_t version) { return version & 0xFF; }

}  // namespace cardilo::protocol
