/*
 * Tests FrameExtractor, which scans a byte stream for fixed-size frames whose last byte is the
 * Crc8 of the others and reports each frame through a callback. Bytes it passes over count as
 * syncErrors, and an incomplete tail stays pending. Frames builds random valid frames, Join
 * concatenates them, and Extract feeds a stream in pieces and collects frames, errors and pending
 * into one comparable Extraction. Each test checks how many frames survive a given damage and how
 * many bytes are paid as sync errors.
 */
#include "cardilo/protocol/frame_extractor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace cardilo::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole outcome of one run; the defaulted == lets the splitting test compare runs field by
// field.
struct Extraction {
  std::vector<Bytes> frames;
  std::uint64_t syncErrors = 0;
  std::size_t pending = 0;
  bool operator==(const Extraction&) const = default;
};

// Feeds the stream in pieces cut at the given offsets.
Extraction Extract(int frameSize, const Bytes& stream, const std::vector<std::size_t>& cuts = {}) {
  FrameExtractor extractor(frameSize);
  Extraction run;
  std::size_t from = 0;
  auto feed = [&](std::size_t to) {
    // Each reported frame is copied into run.frames as frameSize bytes.
    extractor.Feed({stream.data() + from, to - from}, [&](const std::uint8_t* f) {
      run.frames.emplace_back(f, f + frameSize);
    });
    from = to;
  };
  // Cuts must be ascending and no larger than the stream size; a repeated cut feeds an empty
  // piece, and with no cuts the whole stream goes in one Feed.
  for (std::size_t cut : cuts) feed(cut);
  feed(stream.size());
  run.syncErrors = extractor.syncErrors();
  run.pending = extractor.pending();
  // The extractor's own frame count must agree with the callbacks seen.
  EXPECT_EQ(extractor.frames(), run.frames.size());
  return run;
}

// Frames with varied contents whose shifted windows never check by accident (the seed is fixed,
// and Frames() verifies the property so a test cannot pass by luck).
std::vector<Bytes> Frames(int frameSize, int count, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<Bytes> frames;
  while (int(frames.size()) < count) {
    Bytes f(static_cast<std::size_t>(frameSize));
    for (auto& b : f) b = std::uint8_t(rng());
    // The last byte is the CRC of the rest, so every frame checks on its own.
    f.back() = Crc8({f.data(), f.size() - 1});
    frames.push_back(f);
    if (frames.size() >= 2) {  // no window straddling the last two frames may check
      Bytes pair = frames[frames.size() - 2];
      pair.insert(pair.end(), f.begin(), f.end());
      // Shifts 1..frameSize-1 cover each window that starts inside the previous frame and ends
      // inside the new one; if any checks, the new frame is dropped and another is drawn.
      for (int s = 1; s < frameSize; ++s)
        if (CheckFrame({pair.data() + s, std::size_t(frameSize)})) { frames.pop_back(); break; }
    }
  }
  return frames;
}

Bytes Join(const std::vector<Bytes>& frames) {
  Bytes out;
  for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

TEST(FrameExtractor, CleanStreamGivesEveryFrame) {
  for (int size : {7, 8, 10, 13, 14}) {
    const auto frames = Frames(size, 50);
    const Extraction run = Extract(size, Join(frames));
    EXPECT_EQ(run.frames, frames) << size;
    EXPECT_EQ(run.syncErrors, 0u);
    EXPECT_EQ(run.pending, 0u);
  }
}

TEST(FrameExtractor, StreamStartingInsideAFrameCostsTheRestOfIt) {
  const int size = 7;
  const auto frames = Frames(size, 20);
  const Bytes stream = Join(frames);
  // Starting j bytes into frame 0 leaves size - j bytes of it, all skipped: with size 7 and j = 2,
  // 5 sync errors and frames 1..19.
  for (int j = 1; j < size; ++j) {
    const Extraction run = Extract(size, Bytes(stream.begin() + j, stream.end()));
    EXPECT_EQ(run.syncErrors, std::uint64_t(size - j)) << j;
    EXPECT_EQ(run.frames, std::vector<Bytes>(frames.begin() + 1, frames.end())) << j;
  }
}

TEST(FrameExtractor, CorruptedByteCostsOneFrameAndFrameSizeErrors) {
  for (int size : {7, 8, 14}) {
    for (int at = 0; at < size; ++at) {
      auto frames = Frames(size, 10, 3);
      const Bytes clean = Join(frames);
      // Pick a corruption for which no shifted window checks by accident (1 in 256 per window).
      Bytes stream;
      // Tries masks 1..255 and keeps the first for which no window starting from 3*size+1 to
      // 5*size-1, frame 4's own slot included, checks.
      for (std::uint8_t mask = 1; mask != 0; ++mask) {
        stream = clean;
        // Offset 4*size+at is byte `at` of frame 4.
        stream[std::size_t(4 * size + at)] ^= mask;
        bool accidental = false;
        for (int p = 3 * size + 1; p < 5 * size; ++p)
          accidental |= CheckFrame({stream.data() + p, std::size_t(size)});
        if (!accidental) break;
      }
      const Extraction run = Extract(size, stream);
      frames.erase(frames.begin() + 4);
      EXPECT_EQ(run.frames, frames) << size << " at " << at;
      // Exactly the corrupted frame's bytes are skipped, whichever byte was hit.
      EXPECT_EQ(run.syncErrors, std::uint64_t(size)) << size << " at " << at;
    }
  }
}

TEST(FrameExtractor, LostAndInsertedBytesResynchronise) {
  const int size = 7;
  auto frames = Frames(size, 12, 5);
  Bytes stream = Join(frames);
  // Frame 3 shrinks to size-1 bytes, which are lost as sync errors; after the erase, 8*size-1 is
  // where frame 8 begins, so the 3 inserted bytes add 3 more, 9 in all for size 7.
  stream.erase(stream.begin() + 3 * size + 2);            // frame 3 loses a byte
  stream.insert(stream.begin() + 8 * size - 1, {0x55, 0xAA, 0x01});  // garbage before frame 8
  const Extraction run = Extract(size, stream);
  EXPECT_EQ(run.frames.size(), frames.size() - 1);
  EXPECT_EQ(run.frames.back(), frames.back());
  EXPECT_EQ(run.syncErrors, std::uint64_t(size - 1 + 3));
}

TEST(FrameExtractor, SplittingNeverChangesTheResult) {
  std::mt19937 rng(11);
  for (int size : {7, 8, 10, 14}) {
    Bytes stream;
    for (const auto& f : Frames(size, 30, 9)) {
      stream.insert(stream.end(), f.begin(), f.end());
      if (rng() % 4 == 0) stream.push_back(std::uint8_t(rng()));  // stray bytes
    }
    stream.push_back(0x12);  // an incomplete tail stays pending
    const Extraction whole = Extract(size, stream);
    // Both checks make sure the comparisons below exercise skipped bytes and a pending tail, not
    // just clean frames.
    EXPECT_GT(whole.syncErrors, 0u);
    EXPECT_GT(whole.pending, 0u);
    for (std::size_t cut = 0; cut <= stream.size(); ++cut)
      ASSERT_EQ(Extract(size, stream, {cut}), whole) << size << " cut " << cut;
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(Extract(size, stream, everyByte), whole) << size;
    for (int round = 0; round < 20; ++round) {
      std::vector<std::size_t> cuts;
      // The step may be 0, which repeats a cut and feeds an empty piece.
      for (std::size_t at = 0; at < stream.size(); at += rng() % (3 * std::size_t(size))) cuts.push_back(at);
      EXPECT_EQ(Extract(size, stream, cuts), whole) << size;
    }
  }
}

TEST(FrameExtractor, GarbageNeverHoldsMoreThanAFrame) {
  std::mt19937 rng(2);
  FrameExtractor extractor(13);
  Bytes noise(1000);
  for (auto& b : noise) b = std::uint8_t(rng());
  std::uint64_t frames = 0;
  for (std::size_t i = 0; i < noise.size(); i += 37) {
    extractor.Feed({noise.data() + i, std::min<std::size_t>(37, noise.size() - i)},
                   [&](const std::uint8_t*) { ++frames; });
    EXPECT_LT(extractor.pending(), 13u);
  }
  // Every noise byte is counted exactly once: as a sync error, inside a 13-byte frame, or pending.
  EXPECT_EQ(extractor.syncErrors() + 13 * frames + extractor.pending(), noise.size());
  extractor.Reset();
  EXPECT_EQ(extractor.pending(), 0u);
  EXPECT_EQ(extractor.syncErrors(), 0u);
  EXPECT_THROW(FrameExtractor(1), std::invalid_argument);
  EXPECT_THROW(FrameExtractor(kMaxFrameSize + 1), std::invalid_argument);
}

}  // namespace
}  // namespace cardilo::protocol
