/*
 * Builds frames with chosen samples and a valid CRC, decodes them through DecodeSlots and
 * DecodeSerialFrame, and checks each type's formulas at values where the result is exact or
 * clamped. It also checks which slots each type writes. Slots are pre-filled with 0xFFFFFFFF so
 * that untouched ones can be told apart.
 */
#include "cardilo/protocol/frame_decoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "cardilo/protocol/crc8.h"
#include "cardilo/protocol/device_types.h"
#include "cardilo/protocol/sample_fields.h"

namespace cardilo::protocol {
namespace {

// A frame of `size` bytes with 24-bit samples at the given offsets and the CRC last.
struct FrameBuilder {
  std::vector<std::uint8_t> bytes;
  explicit FrameBuilder(int size) : bytes(std::size_t(size), 0) {}
  FrameBuilder& S(int k, std::int32_t v) { PutSample24(bytes.data(), k, v); return *this; }
  // U is stored as the signed value U - 0x800000, so U = 0 writes the bytes 00 00 80.
  FrameBuilder& U(int k, std::uint32_t u) { return S(k, std::int32_t(u) - 0x800000); }
  FrameBuilder& B(int k, std::uint8_t v) { bytes[std::size_t(k)] = v; return *this; }
  const std::uint8_t* Done() {
    // The CRC is computed over the bytes before it, so call Done only after all fields are set.
    bytes.back() = Crc8({bytes.data(), bytes.size() - 1});
    return bytes.data();
  }
};

struct Decoded {
  std::uint32_t words[kSlotCount];
  SlotsWritten slots;
  float F(int i) const { return SlotAsFloat(words[i]); }
};

Decoded Decode(int type, std::uint16_t version, const std::uint8_t* frame) {
  Decoded d;
  // Pre-fills every slot so that untouched slots read 0xFFFFFFFF.
  std::fill(std::begin(d.words), std::end(d.words), 0xFFFFFFFFu);
  // The size comes from FrameSizeFor, so the status-byte rule sees the size the device would send.
  d.slots = DecodeSlots({type, version, FrameSizeFor(type, version)}, frame, d.words);
  return d;
}

TEST(SampleFields, SignedAndUnsignedExtremes) {
  const std::uint8_t max[3] = {0xFF, 0xFF, 0x7F}, min[3] = {0x00, 0x00, 0x80},
                     minusOne[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(SampleS(max, 0), 0x7FFFFF);
  EXPECT_EQ(SampleS(min, 0), -0x800000);
  EXPECT_EQ(SampleS(minusOne, 0), -1);
  EXPECT_EQ(SampleU(min, 0), 0u);
  EXPECT_EQ(SampleU(max, 0), 0xFFFFFFu);
  // 4185915 is just below 4185915.392, so the log term is near 0 and the result near 298.15 -
  // 273.15 = 25.
  EXPECT_NEAR(ThermistorT(4185915), 25.0, 1e-4);
  // Raw values below 1 are raised to 1 before the logarithm.
  EXPECT_EQ(ThermistorT(-5), ThermistorT(1));  // max(x, 1)
}

TEST(FrameDecoding, TypeEightLevelChannel) {
  // At or below 10240000 the level clamps to 0.
  const std::uint32_t below[] = {0, 10239999, 10240000};
  for (std::uint32_t u : below) {
    FrameBuilder f(7);
    EXPECT_EQ(Decode(8, 0x100, f.U(3, u).Done()).F(1), 0.0f) << u;
    EXPECT_EQ(DecodeSerialFrame(f.bytes.data()).level, 0.0f) << u;
  }
  FrameBuilder top(7);
  top.U(3, 0xFFFFFF).Done();
  // (16777215 - 10240000) / 185139.2 = 6537215 / 185139.2, about 35.31.
  EXPECT_NEAR(Decode(8, 0x100, top.bytes.data()).F(1), 35.31, 0.005);
  EXPECT_NEAR(DecodeSerialFrame(top.bytes.data()).level, 35.31f, 0.005f);
}

TEST(FrameDecoding, SerialEcgUsesTheSinglePrecisionScale) {
  FrameBuilder one(7);
  // S = 1 gives the float scale itself, compared by bit pattern.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodeSerialFrame(one.S(0, 1).Done()).ecg), 0x3A029CBCu);
  FrameBuilder big(7);
  // S = -602100 times the scale is about -299.994.
  const float ecg = DecodeSerialFrame(big.S(0, -2007 * 300).Done()).ecg;
  EXPECT_EQ(ecg, float(-2007 * 300) * std::bit_cast<float>(0x3A029CBCu));
  EXPECT_NEAR(ecg, -300.0f, 0.1f);
  // The USB host's double-precision route gives nearly the same value.
  EXPECT_NEAR(Decode(8, 0x100, big.bytes.data()).F(0), ecg, 0.001f);
}

TEST(FrameDecoding, TypeSevenOldFirmwareLinearScale) {
  FrameBuilder low(8);
  // S = 0x7FFFFF - 4096 makes slot 0 exactly 1.0; U = 0x7FFFFF is the linear scale's floor, which
  // gives 0.
  const Decoded atMid = Decode(7, 0x0300, low.S(0, 0x7FFFFF - 4096).U(4, 0x7FFFFF).B(3, 0x42).Done());
  EXPECT_EQ(atMid.F(0), 1.0f);
  EXPECT_EQ(atMid.F(1), 0.0f);
  EXPECT_EQ(atMid.words[2], 0x42u);
  EXPECT_EQ(atMid.slots.written, 0b111);
  EXPECT_EQ(atMid.slots.integers, 0b100);
  FrameBuilder below(8);
  // U = 5 is raised to 0x7FFFFF first, so the result is 0.
  EXPECT_EQ(Decode(7, 0x0300, below.U(4, 5).Done()).F(1), 0.0f);
  FrameBuilder top(8);
  // (0xFFFFFF + 1) * 2^-23 = 2, and (2 - 1) * 50 = 50.
  EXPECT_EQ(Decode(7, 0x0300, top.U(4, 0xFFFFFF).Done()).F(1), 50.0f);
}

TEST(FrameDecoding, TypeSevenNewFirmwareCurveNeverNegative) {
  // At v = 0x7FFFFF (t = 8388.6) the curve is tiny and the offset makes it negative: stored as 0.
  FrameBuilder f(8);
  // U = 0 is raised to the floor 0x7FFFFF, where the newer curve is negative.
  EXPECT_EQ(Decode(7, 0x0470, f.U(4, 0).Done()).F(1), 0.0f);
  const double t = 8388.607;
  const double expected = 1000.0 / (0.412979 * (t * t) - 3.408725 * t + 11.657403) - 2.004008;
  EXPECT_LT(expected, 0.0);
}

TEST(FrameDecoding, TypeNineOffsetsAndClamp) {
  FrameBuilder f(10);
  // 4096 and 8192 in units of 2^-12 give 1 and 2; 0x800000 * 2^-22 - 1 = 1, which is then scaled
  // by 1000/75.
  const Decoded d = Decode(9, 0x100, f.U(0, 4096).U(3, 8192).U(6, 0x800000).Done());
  EXPECT_EQ(d.F(0), 1.0f);
  EXPECT_EQ(d.F(1), 2.0f);
  EXPECT_FLOAT_EQ(d.F(2), 1000.0f / 75.0f);
  FrameBuilder low(10);
  // U = 5 is raised to 0x400000, where slot 2 is 0.
  EXPECT_EQ(Decode(9, 0x100, low.U(6, 5).Done()).F(2), 0.0f);
}

TEST(FrameDecoding, FourChannelTypesAndTheirStatusByte) {
  FrameBuilder t10(14);
  // Version 0x0200 gives a 14-byte frame with the status byte in slot 4.
  const Decoded a = Decode(10, 0x0200, t10.S(0, 4096).U(3, 0).S(6, -4096).S(9, 8192).B(12, 9).Done());
  EXPECT_FLOAT_EQ(a.F(0), float(1.0 / 0.368784));
  EXPECT_EQ(a.F(1), 0.0f);
  EXPECT_EQ(a.F(2), -1.0f);
  EXPECT_EQ(a.F(3), 2.0f);
  EXPECT_EQ(a.words[4], 9u);
  EXPECT_EQ(a.slots.integers, 1u << 4);

  FrameBuilder t10old(13);
  // Version 0x01FF gives 13 bytes and no status byte, so only slots 0-3 are written.
  const Decoded b = Decode(10, 0x01FF, t10old.S(0, 4096).Done());
  EXPECT_EQ(b.slots.written, 0b1111);
  EXPECT_EQ(b.words[4], 0xFFFFFFFFu);  // untouched

  FrameBuilder t11(13);
  // Version 0x0100 is below 0x0110, so slot 2 is a thermistor reading, and 4185915 gives about 25.
  const Decoded c = Decode(11, 0x0100, t11.S(0, 4096).S(3, -4096).S(6, 4185915).S(9, 0).Done());
  EXPECT_FLOAT_EQ(c.F(0), float(1.0 / 0.415));
  EXPECT_FLOAT_EQ(c.F(1), float(-1.0 / 0.415));
  EXPECT_NEAR(c.F(2), 25.0f, 1e-4f);  // thermistor on old firmware
  // S = 0 is raised to 1 inside ThermistorT.
  EXPECT_FLOAT_EQ(c.F(3), float(ThermistorT(1)));
  FrameBuilder t11new(13);
  // From 0x0110 slot 2 is a level; 10240000 is the clamp point, which gives 0.
  EXPECT_EQ(Decode(11, 0x0110, t11new.U(6, 10240000).Done()).F(2), 0.0f);  // level on newer

  FrameBuilder t12(14);
  const Decoded e = Decode(12, 0x0210, t12.S(0, 4096).S(3, 4096).U(6, 0xFFFFFF).S(9, 4096).B(12, 200).Done());
  EXPECT_FLOAT_EQ(e.F(0), float(1.0 / 0.98555));
  EXPECT_FLOAT_EQ(e.F(1), float(1.0 / 0.415));
  // U = 0xFFFFFF gives the level's top value, about 35.31, as it does for type 8.
  EXPECT_NEAR(e.F(2), 35.31f, 0.005f);
  EXPECT_EQ(e.F(3), 1.0f);
  EXPECT_EQ(e.words[4], 200u);
}

TEST(FrameDecoding, TypesOneToSixWriteNoSlot) {
  for (int type = 1; type <= 6; ++type) {
    // Types 1-5 use 10-byte frames and type 6 uses 8-byte frames.
    FrameBuilder f(FrameSizeFor(type, 0x100));
    const Decoded d = Decode(type, 0x100, f.S(0, 1234).Done());
    EXPECT_EQ(d.slots.written, 0) << type;
    // Every slot keeps its pre-fill.
    for (std::uint32_t w : d.words) EXPECT_EQ(w, 0xFFFFFFFFu);
  }
}

}  // namespace
}  // namespace cardilo::protocol
