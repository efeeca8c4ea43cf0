// The event queue between the library's thread and the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cardilo/binding/event_queue.h"

namespace cardilo::lib {
namespace {

TEST(EventQueue, DropsWhenFullWithoutWaiting) {
  EventQueue queue(10);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(queue.Offer("m" + std::to_string(i)));
  EXPECT_FALSE(queue.Offer("m10"));
  EXPECT_EQ(queue.Size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(queue.TryTake(), "m" + std::to_string(i));
  EXPECT_FALSE(queue.TryTake());
}

TEST(EventQueue, NotifiesOnceWhenATextArrivesAndCancelOnlyDropsItsOwn) {
  EventQueue queue(10);
  int a = 0, b = 0;
  queue.SetOwner(1);
  EXPECT_TRUE(queue.NotifyWhenReady(1, [&] { ++a; }));
  queue.CancelNotify(2);  // not the owner's: its wait stays
  queue.Offer("x");
  queue.Offer("y");
  EXPECT_EQ(a, 1);
  EXPECT_TRUE(queue.NotifyWhenReady(1, [&] { ++b; }));  // texts waiting: at once
  EXPECT_EQ(b, 1);

  EventQueue empty(10);
  empty.SetOwner(1);
  empty.NotifyWhenReady(1, [&] { ++a; });
  empty.CancelNotify(1);
  empty.Offer("z");
  EXPECT_EQ(a, 1);
}

// A reader of an earlier open still waiting when the next open names its owner: its wake-up is
// dropped, it can no longer register or take, and the waiting texts go to the new owner.
TEST(EventQueue, OnlyTheLatestOwnerIsWokenAndTakes) {
  EventQueue queue(10);
  int oldWakes = 0, newWakes = 0;
  queue.SetOwner(1);
  ASSERT_TRUE(queue.NotifyWhenReady(1, [&] { ++oldWakes; }));
  queue.SetOwner(2);
  queue.Offer("line 1");
  EXPECT_EQ(oldWakes, 0);
  EXPECT_FALSE(queue.NotifyWhenReady(1, [&] { ++oldWakes; }));
  EXPECT_EQ(oldWakes, 0);
  EXPECT_FALSE(queue.TryTake(1));
  EXPECT_TRUE(queue.NotifyWhenReady(2, [&] { ++newWakes; }));
  EXPECT_EQ(newWakes, 1);
  EXPECT_EQ(queue.TryTake(2), "line 1");
}

// A new owner starts from an empty queue: texts of an earlier open never reach it.
TEST(EventQueue, ANewOwnerNeverSeesTextsQueuedBeforeIt) {
  EventQueue queue(10);
  queue.SetOwner(1);
  queue.Offer(R"({"what":"results","pulse":70.00})");
  queue.SetOwner(2);
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_FALSE(queue.TryTake(2));
  queue.Offer("fresh");
  EXPECT_EQ(queue.TryTake(2), "fresh");
}

// The end of an owner's supply (its device was lost) wakes it, waiting or not, after whatever it
// has still to take; a later owner starts afresh.
TEST(EventQueue, EndWakesTheOwnerAfterItsTextsAndOnlyIt) {
  EventQueue queue(10);
  int wakes = 0;
  queue.SetOwner(1);
  ASSERT_TRUE(queue.NotifyWhenReady(1, [&] { ++wakes; }));
  queue.End(2);  // not the owner: nothing
  EXPECT_EQ(wakes, 0);
  EXPECT_FALSE(queue.Ended(1));
  queue.Offer("last");
  EXPECT_EQ(wakes, 1);
  queue.End(1);
  EXPECT_EQ(queue.TryTake(1), "last");
  EXPECT_TRUE(queue.Ended(1));
  EXPECT_TRUE(queue.NotifyWhenReady(1, [&] { ++wakes; }));  // at once: nothing more will come
  EXPECT_EQ(wakes, 2);
  queue.SetOwner(2);
  EXPECT_FALSE(queue.Ended(2));
  EXPECT_FALSE(queue.Ended(1));
}

TEST(EventQueue, ManyProducersOneConsumerLoseNothingThatWasAccepted) {
  EventQueue queue(10);
  std::atomic<int> accepted{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i)
        if (queue.Offer("t")) ++accepted;
    });
  int taken = 0;
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    while (!done || queue.Size() > 0)
      if (queue.TryTake()) ++taken;
  });
  for (auto& t : producers) t.join();
  done = true;
  consumer.join();
  EXPECT_EQ(taken, accepted.load());
}

}  // namespace
}  // namespace cardilo::lib
