/*
 * Converts DEVINFO to and from its 32-byte little-endian wire form one field at a time, using
 * byte-shift helpers, so the result does not depend on host byte order. It also reads and writes
 * the fixed 8-byte name field.
 */
#include "cardilo/protocol/records.h"

#include <algorithm>
#include <cstring>

namespace cardilo::protocol {
namespace {

// Low byte first: the bytes 0x70, 0x04 give 0x0470.
std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
void Put16(std::uint8_t* p, std::uint16_t v) { p[0] = std::uint8_t(v); p[1] = std::uint8_t(v >> 8); }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

DEVINFO ParseDevInfo(std::span<const std::uint8_t> bytes) {
  // The zero-filled copy lets a short span leave the missing fields 0; bytes past 32 are ignored.
  std::uint8_t b[32] = {};
  std::memcpy(b, bytes.data(), std::min<std::size_t>(bytes.size(), 32));
  DEVINFO info{};
  // The name bytes are copied as they are, so Name may lack a NUL.
  std::memcpy(info.Name, b, 8);
  info.Version = Get16(b + 8);
  info.Date.Day = Get16(b + 10);
  info.Date.Month = Get16(b + 12);
  info.Date.Year = Get16(b + 14);
  info.MaxChans = Get32(b + 16);
  info.Reserved = Get32(b + 20);
  info.ADC = Get32(b + 24);
  info.MaxSamp = Get32(b + 28);
  return info;
}

std::array<std::uint8_t, 32> SerializeDevInfo(const DEVINFO& info) {
  std::array<std::uint8_t, 32> b{};
  std::memcpy(b.data(), info.Name, 8);
  Put16(b.data() + 8, info.Version);
  Put16(b.data() + 10, info.Date.Day);
  Put16(b.data() + 12, info.Date.Month);
  Put16(b.data() + 14, info.Date.Year);
  Put32(b.data() + 16, info.MaxChans);
  Put32(b.data() + 20, info.Reserved);
  Put32(b.data() + 24, info.ADC);
  Put32(b.data() + 28, info.MaxSamp);
  return b;
}

std::string DeviceName(const DEVINFO& info) {
  // Stops at the first NUL, or after all 8 bytes when there is none.
  const char* end = std::find(info.Name, info.Name + 8, '\0');
  return std::string(info.Name, end);
}

void SetDeviceName(DEVINFO& info, std::string_view name) {
  // Clearing first NUL-pads a shorter name; a name of 8 or more characters fills Name with no NUL.
  std::memset(info.Name, 0, sizeof info.Name);
  std::memcpy(info.Name, name.data(), std::min<std::size_t>(name.size(), 8));
}

}  // namespace cardilo::protocol
