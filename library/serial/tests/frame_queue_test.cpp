#include "frame_queue.h"

#include <gtest/gtest.h>

namespace cardilo::serial {
namespace {

DATAFRAME frame(std::uint32_t n) { return DATAFRAME{float(n), 0.0f, n}; }

TEST(FrameQueue, EmptyReadReturnsNothingAndStillCountsTheCall) {
  FrameQueue queue;
  DATAFRAME out{};
  EXPECT_FALSE(queue.pop(out));
  queue.push(frame(7));
  ASSERT_TRUE(queue.pop(out));
  EXPECT_EQ(out.number, 7u);
  const auto stats = queue.statistics();
  EXPECT_EQ(stats.readCalls, 2u);
  EXPECT_EQ(stats.framesRead, 1u);
  EXPECT_EQ(stats.waiting, 0u);
}

TEST(FrameQueue, FullQueueDropsTheOldestKeepsOrderAndCountsLosses) {
  FrameQueue queue;
  const std::uint32_t extra = 5;
  for (std::uint32_t n = 0; n < FrameQueue::kCapacity + extra; ++n) queue.push(frame(n));
  EXPECT_EQ(queue.statistics().waiting, FrameQueue::kCapacity);
  EXPECT_EQ(queue.statistics().framesLost, extra);

  DATAFRAME out{};
  std::uint32_t expected = extra;  // frames 0..4 gave way
  while (queue.pop(out)) EXPECT_EQ(out.number, expected++);
  EXPECT_EQ(expected, FrameQueue::kCapacity + extra);
}

TEST(FrameQueue, ResetEmptiesTheQueueAndItsCounters) {
  FrameQueue queue;
  for (std::uint32_t n = 0; n < FrameQueue::kCapacity + 1; ++n) queue.push(frame(n));
  DATAFRAME out{};
  queue.pop(out);
  queue.reset();
  const auto stats = queue.statistics();
  EXPECT_EQ(stats.readCalls + stats.framesRead + stats.framesLost + stats.waiting, 0u);
  EXPECT_FALSE(queue.pop(out));
}

}  // namespace
}  // namespace cardilo::serial
