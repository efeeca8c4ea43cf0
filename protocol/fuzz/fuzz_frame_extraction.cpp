// Frame extraction with per-type decoding over arbitrary bytes.
// Input: byte 0 picks the device type, byte 1 the firmware version, byte 2 a split point; the rest
// is the received stream. Checks that every byte is accounted for and that splitting the stream
// in two changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cardilo/protocol/protocol.h"

using namespace cardilo::protocol;

namespace {

struct Outcome {
  std::vector<std::uint8_t> frames;  // all frame bytes in order
  std::uint64_t syncErrors = 0;
  std::size_t pending = 0;
};

Outcome Extract(const FrameLayout& layout, const std::uint8_t* data, std::size_t size,
                std::size_t split) {
  FrameExtractor extractor(layout.frameSize);
  Outcome out;
  std::uint32_t slots[kSlotCount] = {};
  auto onFrame = [&](const std::uint8_t* frame) {
    if (!CheckFrame({frame, std::size_t(layout.frameSize)})) std::abort();
    DecodeSlots(layout, frame, slots);
    if (layout.type == kSerialDevType) (void)DecodeSerialFrame(frame);
    out.frames.insert(out.frames.end(), frame, frame + layout.frameSize);
  };
  extractor.Feed({data, split}, onFrame);
  extractor.Feed({data + split, size - split}, onFrame);
  out.syncErrors = extractor.syncErrors();
  out.pending = extractor.pending();
  if (out.syncErrors + out.frames.size() + out.pending != size) std::abort();
  if (out.pending >= std::size_t(layout.frameSize)) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  FrameLayout layout;
  layout.type = kMinDevType + data[0] % kMaxDevType;
  layout.version = std::uint16_t(data[1] << 4);
  layout.frameSize = FrameSizeFor(layout.type, layout.version);
  const std::uint8_t* stream = data + 3;
  const std::size_t length = size - 3;
  const std::size_t split = length == 0 ? 0 : data[2] % (length + 1);

  const Outcome whole = Extract(layout, stream, length, 0);
  const Outcome parts = Extract(layout, stream, length, split);
  if (whole.frames != parts.frames || whole.syncErrors != parts.syncErrors ||
      whole.pending != parts.pending)
    std::abort();
  return 0;
}
