#pragma once
// Field readers of a data frame; k is a byte offset in the frame.
#include <cmath>
#include <cstdint>

namespace cardilo::protocol {

// S(k): signed 24-bit integer, least significant byte first, two's complement.
inline std::int32_t SampleS(const std::uint8_t* frame, int k) {
  const std::uint32_t raw = std::uint32_t(frame[k]) | (std::uint32_t(frame[k + 1]) << 8) |
                            (std::uint32_t(frame[k + 2]) << 16);
  return std::int32_t(raw ^ 0x800000u) - 0x800000;
}

// U(k) = S(k) + 0x800000: the same bytes as unsigned with the top bit inverted.
inline std::uint32_t SampleU(const std::uint8_t* frame, int k) {
  return std::uint32_t(SampleS(frame, k) + 0x800000);
}

// B(k): one byte as an unsigned integer.
inline std::uint32_t SampleB(const std::uint8_t* frame, int k) { return frame[k]; }

// T(x): thermistor conversion of a signed raw value.
inline double ThermistorT(std::int32_t x) {
  const double clamped = double(x < 1 ? 1 : x);
  return 298.15 / (1.0 + 0.07623 * std::log(4185915.392 / clamped)) - 273.15;
}

// L(k): (max(U(k), 10240000) - 10240000) / 185139.2.
inline double LevelL(const std::uint8_t* frame, int k) {
  const std::uint32_t u = SampleU(frame, k);
  return (double(u < 10240000u ? 10240000u : u) - 10240000.0) / 185139.2;
}

// Writes v as the three little-endian bytes of a 24-bit sample (v is cut to 24 bits).
inline void PutSample24(std::uint8_t* frame, int k, std::int32_t v) {
  const std::uint32_t raw = std::uint32_t(v);
  frame[k] = std::uint8_t(raw);
  frame[k + 1] = std::uint8_t(raw >> 8);
  frame[k + 2] = std::uint8_t(raw >> 16);
}

}  // namespace cardilo::protocol
