/*
 * Turns one data frame into per-channel values. DecodeSlots picks formulas by device type and
 * firmware version and stores each result through SlotWriter, which records which slots were
 * written and which hold integers. DecodeSerialFrame computes the two type-8 values again in
 * single precision, so its results can differ slightly from slots 0 and 1.
 */
#include "cardilo/protocol/frame_decoding.h"

#include "cardilo/protocol/sample_fields.h"

namespace cardilo::protocol {
namespace {

constexpr double kTwoPowMinus12 = 1.0 / 4096.0;
constexpr double kTwoPowMinus22 = 1.0 / 4194304.0;
constexpr double kTwoPowMinus23 = 1.0 / 8388608.0;

// Wraps the caller's slot array; every store sets the slot's written bit and Integer also sets its
// integers bit, so the masks match what was stored; slot must be below 16 to fit the masks.
class SlotWriter {
 public:
  explicit SlotWriter(std::uint32_t* slots) : slots_(slots) {}
  void Float(int slot, double value) {
    // The value is rounded to float first and then its bit pattern is stored, so SlotAsFloat
    // returns exactly that float.
    slots_[slot] = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    result_.written |= std::uint16_t(1u << slot);
  }
  void Integer(int slot, std::uint32_t value) {
    slots_[slot] = value;
    result_.written |= std::uint16_t(1u << slot);
    result_.integers |= std::uint16_t(1u << slot);
  }
  SlotsWritten result() const { return result_; }

 private:
  std::uint32_t* slots_;
  SlotsWritten result_;
};

// Signed sample in units of 2^-12, so S = 4096 gives 1.0.
double Scaled(const std::uint8_t* f, int k) { return double(SampleS(f, k)) * kTwoPowMinus12; }

// Type 7, slot 1: a sensor curve on newer firmware, a linear scale on older firmware.
double VeltarSlot1(const std::uint8_t* f, std::uint16_t version) {
  const std::uint32_t u = SampleU(f, 4);
  // Values below 0x7FFFFF are raised to it, so both firmware branches start from the same floor.
  const double v = double(u > 0x7FFFFFu ? u : 0x7FFFFFu);
  double value;
  if (version >= 0x0400) {
    const double t = v / 1000.0;
    value = 1000.0 / (0.412979 * (t * t) - 3.408725 * t + 11.657403) - 2.004008;
  } else {
    // At the floor (v + 1) * 2^-23 is exactly 1, which gives 0; at 0xFFFFFF it is 2, which gives
    // 50.
    value = ((v + 1.0) * kTwoPowMinus23 - 1.0) * 50.0;
  }
  // Negative results, such as the newer curve at the floor, are stored as 0.
  return value < 0.0 ? 0.0 : value;
}

}  // namespace

SlotsWritten DecodeSlots(const FrameLayout& layout, const std::uint8_t* f,
                         std::uint32_t slots[kSlotCount]) {
  SlotWriter out(slots);
  // Only 14-byte frames on version 0x0200 or later carry a status byte at offset 12; 13-byte
  // frames leave slot 4 unchanged.
  const bool withStatus = layout.frameSize == 14 && layout.version >= 0x0200;
  switch (layout.type) {
    case 7:
      // The scale is inverted: S = 0x7FFFFF - 4096 gives 4096 * 2^-12 = 1.0.
      out.Float(0, double(0x7FFFFF - SampleS(f, 0)) * kTwoPowMinus12);
      out.Float(1, VeltarSlot1(f, layout.version));
      out.Integer(2, SampleB(f, 3));
      break;
    case 8:
      out.Float(0, Scaled(f, 0) / 0.49);
      out.Float(1, LevelL(f, 3));
      break;
    case 9: {
      out.Float(0, double(SampleU(f, 0)) * kTwoPowMinus12);
      out.Float(1, double(SampleU(f, 3)) * kTwoPowMinus12);
      const std::uint32_t u = SampleU(f, 6);
      // U is raised to 0x400000 first, where 0x400000 * 2^-22 - 1 = 0; U = 0x800000 gives 1 * 1000
      // / 75.
      out.Float(2, (double(u > 0x400000u ? u : 0x400000u) * kTwoPowMinus22 - 1.0) * 1000.0 / 75.0);
      break;
    }
    case 10:
      out.Float(0, Scaled(f, 0) / 0.368784);
      out.Float(1, LevelL(f, 3));
      out.Float(2, Scaled(f, 6));
      out.Float(3, Scaled(f, 9));
      if (withStatus) out.Integer(4, SampleB(f, 12));
      break;
    case 11:
      out.Float(0, Scaled(f, 0) / 0.415);
      out.Float(1, Scaled(f, 3) / 0.415);
      // Firmware 0x0110 and later sends a level in slot 2; older firmware sends a thermistor
      // reading there.
      out.Float(2, layout.version >= 0x0110 ? LevelL(f, 6) : ThermistorT(SampleS(f, 6)));
      out.Float(3, ThermistorT(SampleS(f, 9)));
      break;
    case 12:
      out.Float(0, Scaled(f, 0) / 0.98555);
      out.Float(1, Scaled(f, 3) / 0.415);
      out.Float(2, LevelL(f, 6));
      out.Float(3, Scaled(f, 9));
      if (withStatus) out.Integer(4, SampleB(f, 12));
      break;
    default:  // types 1-6 carry nothing the hosts decode
      break;
  }
  return out.result();
}

SerialValues DecodeSerialFrame(const std::uint8_t* f) {
  constexpr float kEcgScale = 0.00049824617f;
  SerialValues v;
  // Multiplies float(S) by a float constant instead of dividing a double by 0.49 as DecodeSlots
  // does; S = 1 yields the constant itself.
  v.ecg = float(SampleS(f, 0)) * kEcgScale;
  float level = float(SampleU(f, 3));
  // Same clamp as LevelL, but done in float.
  if (level < 10240000.0f) level = 10240000.0f;
  v.level = (level - 10240000.0f) / 185139.2f;
  return v;
}

}  // namespace cardilo::protocol
