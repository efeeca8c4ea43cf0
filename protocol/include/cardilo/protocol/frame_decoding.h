#pragma once
// Channel values of one data frame, per device type.
#include <bit>
#include <cstdint>

namespace cardilo::protocol {

// Channel slots of a decoded record (the USB host's DATAFRAME has 16, the serial one 2).
inline constexpr int kSlotCount = 16;

// What a host needs to decode the frames of one device.
struct FrameLayout {
  int type = 0;              // 1..12
  std::uint16_t version = 0; // DEVINFO Version
  int frameSize = 0;         // FrameSizeFor(type, version)
};

// Which slots a decode wrote, and which of those hold an unsigned integer instead of float bits.
struct SlotsWritten {
  std::uint16_t written = 0;   // bit i: slot i was written
  std::uint16_t integers = 0;  // bit i: slot i holds an integer (a status byte)
};

// Decodes the frame (layout.frameSize bytes, CRC last) into 32-bit slot words: float values as
// their bit patterns, status bytes as integers. Slots the type does not write are left unchanged;
// types 1-6 write none. Arithmetic in double, stored as float, as the device family defines.
SlotsWritten DecodeSlots(const FrameLayout& layout, const std::uint8_t* frame,
                         std::uint32_t slots[kSlotCount]);

inline float SlotAsFloat(std::uint32_t word) { return std::bit_cast<float>(word); }

// The serial host's two values of a type-8 frame, in single precision:
//   ecg   = float(S(0)) * 0.00049824617f   (2^-12 / 0.49 as a float, bits 0x3A029CBC)
//   level = (max(float(U(3)), 10240000f) - 10240000f) / 185139.2f
struct SerialValues {
  float ecg;
  float level;
};
SerialValues DecodeSerialFrame(const std::uint8_t* frame);

}  // namespace cardilo::protocol
