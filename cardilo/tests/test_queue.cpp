// The event queue between the library's thread and the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cardilo/libcardilo/event_queue.h"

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
  int tokenA, tokenB;
  queue.NotifyWhenReady(&tokenA, [&] { ++a; });
  queue.CancelNotify(&tokenB);  // not B's: A's wait stays
  queue.Offer("x");
  queue.Offer("y");
  EXPECT_EQ(a, 1);
  queue.NotifyWhenReady(&tokenB, [&] { ++b; });  // texts waiting: at once
  EXPECT_EQ(b, 1);

  EventQueue empty(10);
  empty.NotifyWhenReady(&tokenA, [&] { ++a; });
  empty.CancelNotify(&tokenA);
  empty.Offer("z");
  EXPECT_EQ(a, 1);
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
