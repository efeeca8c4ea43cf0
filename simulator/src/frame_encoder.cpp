/*
 * Turns one ECG value, in device units, into a complete wire frame for the configured device type.
 * Each type puts the scaled sample at its own offset, with filler channels around it, and the last
 * byte is a CRC-8 over all the bytes before it. The frame size comes from the device config and is
 * fixed at construction, where an unknown type (size 0) is rejected.
 */
#include "cardilo/simulator/frame_encoder.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "cardilo/protocol/crc8.h"
#include "cardilo/protocol/sample_fields.h"

namespace cardilo::simulator {
namespace {

using protocol::PutSample24;

// Rounds to nearest and saturates to the signed 24-bit range, so 8388608.4 becomes 8388607 rather
// than wrapping.
std::int32_t Clip24(double v) {
  const double r = std::nearbyint(v);
  if (r > 0x7FFFFF) return 0x7FFFFF;
  if (r < -0x800000) return -0x800000;
  return std::int32_t(r);
}

// Raw value whose unsigned reading gives level L = (U - 10240000) / 185139.2.
void PutLevel(std::uint8_t* f, int k, double level) {
  // For level 5: 10240000 + 925696 - 8388608 = 2777088.
  PutSample24(f, k, Clip24(10240000.0 + level * 185139.2 - 0x800000));
}

constexpr double kCounts = 4096.0;           // 2^12 raw counts per device unit
constexpr double kLevel = 5.0;               // electrode level channels
constexpr std::int32_t kThermistor33C = 5897000;  // T(x) of about 33 degrees

}  // namespace

FrameEncoder::FrameEncoder(const DeviceConfig& config)
    : type_(config.type), version_(config.info.Version), frameSize_(config.frameSize()) {
  if (frameSize_ == 0) throw std::invalid_argument("unknown device type");
}

double FrameEncoder::ecgOffset() const {
  // Moves zero ECG to mid-scale for the types whose samples are stored inverted or unsigned.
  return type_ == 6 || type_ == 7 || type_ == 9 ? 2048.0 : 0.0;  // mid-scale
}

void FrameEncoder::Encode(double ecg, std::uint8_t* f) const {
  // Zeroing first leaves at 0 every byte that a case does not write.
  std::memset(f, 0, std::size_t(frameSize_));
  switch (type_) {
    case 6:
    case 7:  // sample, RDAC status byte, sample
      // On this inverted scale, ecg 0 gives 0x7FFFFF - 2048 * 4096 = -1.
      PutSample24(f, 0, Clip24(0x7FFFFF - (ecg + ecgOffset()) * kCounts));
      f[3] = 0x7F;
      PutSample24(f, 4, 0x100000);
      break;
    case 8:
      PutSample24(f, 0, Clip24(ecg * kCounts * 0.49));
      PutLevel(f, 3, kLevel);
      break;
    case 9:  // unsigned channels
      // Here ecg 0 gives 2048 * 4096 - 0x800000 = 0.
      PutSample24(f, 0, Clip24((ecg + ecgOffset()) * kCounts - 0x800000));
      PutSample24(f, 3, 0);
      PutSample24(f, 6, 0x200000);
      break;
    case 10:
      PutSample24(f, 0, Clip24(ecg * kCounts * 0.368784));
      PutLevel(f, 3, kLevel);
      break;
    case 11:
      PutSample24(f, 0, Clip24(ecg * kCounts * 0.415));
      if (version_ >= 0x0110) PutLevel(f, 6, kLevel);
      else PutSample24(f, 6, kThermistor33C);
      PutSample24(f, 9, kThermistor33C);
      break;
    case 12:
      PutSample24(f, 0, Clip24(ecg * kCounts * 0.98555));
      PutLevel(f, 6, kLevel);
      break;
    default:  // types 1-5: three plain channels
      PutSample24(f, 0, Clip24(ecg * kCounts));
      break;
  }
  // Status byte of the 14-byte frames stays 0 (all well).
  f[frameSize_ - 1] = protocol::Crc8({f, std::size_t(frameSize_ - 1)});
}

}  // namespace cardilo::simulator
