/*
 * Defines the extractor's constructor, which rejects frame sizes outside 2..14 so that frames fit
 * Feed's fixed buffers sized from kMaxFrameSize.
 */
#include "cardilo/protocol/frame_extractor.h"

#include <stdexcept>

namespace cardilo::protocol {

FrameExtractor::FrameExtractor(int frameSize) : frameSize_(frameSize) {
  if (frameSize < 2 || frameSize > kMaxFrameSize)
    throw std::invalid_argument("frame size must lie in 2..14");
}

}  // namespace cardilo::protocol
