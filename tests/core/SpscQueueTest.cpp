/*
 * Tests the single-producer single-consumer ring queue through Push, Pop, ElementsAvailable and
 * Capacity. A queue built with N slots holds N-1 elements. Push refuses when the queue is full and
 * Pop refuses when it is empty. The read and write positions must keep a correct count through
 * many wraps. A real producer and consumer thread pair must pass every element once, in order.
 */
#include "SpscQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

TEST(SpscQueue, HoldsOneLessThanItsSlots) {
  // Each slot count fills to slots-1, e.g. 5 slots accept 0,1,2,3 and then refuse the fifth push.
  for (int slots : {513, 33, 5}) {
    fx::SpscQueue<int> q(slots);
    int pushed = 0;
    while (q.Push(pushed)) ++pushed;
    EXPECT_EQ(pushed, slots - 1);
    EXPECT_EQ(q.ElementsAvailable(), slots - 1);
    EXPECT_FALSE(q.Push(-1));  // dropped, nothing stored
    int v = -2;
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 0);
    // Popping one element frees exactly one slot, and this push lands past the old end of the
    // ring.
    EXPECT_TRUE(q.Push(1000));
    EXPECT_FALSE(q.Push(1001));
    // The values still stored, 1 to slots-2, must come out in order before the 1000 pushed last.
    for (int i = 1; i < slots - 1; ++i) {
      ASSERT_TRUE(q.Pop(v));
      EXPECT_EQ(v, i);
    }
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 1000);
    EXPECT_FALSE(q.Pop(v));
    EXPECT_EQ(v, 1000);  // an empty pop leaves the output alone
  }
}

TEST(SpscQueue, IndicesWrapAndCountStaysRight) {
  fx::SpscQueue<int> q(33);
  int next = 0, expected = 0;
  bool sawWrapped = false;
  for (int round = 0; round < 1000; ++round) {
    // Uneven batches move the write index below the read index regularly.
    for (int k = 0; k < 1 + round % 7; ++k) {
      if (q.Push(next)) ++next;
    }
    // next counts accepted pushes and expected counts pops, so their difference is exactly what
    // the queue should hold.
    const int waiting = next - expected;
    EXPECT_EQ(q.ElementsAvailable(), waiting);
    for (int k = 0; k < 1 + (round * 5) % 6 && expected < next; ++k) {
      int v = -1;
      ASSERT_TRUE(q.Pop(v));
      ASSERT_EQ(v, expected++);
    }
    // The test counts a wrap when the counters modulo the 33 slots put the write position behind
    // the read position while elements are still waiting.
    if (next % 33 < expected % 33 && next != expected) sawWrapped = true;
  }
  EXPECT_TRUE(sawWrapped);
  // More than 1000 accepted pushes through 33 slots means the ring went round many times.
  EXPECT_GT(next, 1000);
}

TEST(SpscQueue, RingWithoutStorageRefusesEverything) {
  fx::SpscQueue<int> q(1);
  int v = 0;
  EXPECT_FALSE(q.Push(1));
  EXPECT_FALSE(q.Pop(v));
  EXPECT_EQ(q.ElementsAvailable(), 0);
  EXPECT_EQ(q.Capacity(), 0);
}

struct Big {
  uint64_t seq = 0;
  uint64_t payload[15] = {};
};

// One producer and one consumer thread; every element arrives once, in order and untorn. Built to be run
// under ThreadSanitizer as well.
TEST(SpscQueueThreads, ProducerAndConsumerAgree) {
  constexpr uint64_t kCount = 200000;
  // Each 128-byte element goes through a small ring, so the producer and consumer often meet the
  // full and empty states. A torn copy would show as a payload that disagrees with seq.
  fx::SpscQueue<Big> q(33);
  std::thread producer([&] {
    Big b;
    for (uint64_t i = 0; i < kCount;) {
      b.seq = i;
      // Every payload word is derived from i, so each word can be checked against seq on its own.
      for (auto& p : b.payload) p = i * 2654435761u;
      // The same element is retried until Push accepts it, yielding while the queue is full.
      if (q.Push(b)) ++i;
      else std::this_thread::yield();
    }
  });
  uint64_t expected = 0;
  bool ok = true;
  Big b;
  while (expected < kCount) {
    if (!q.Pop(b)) {
      std::this_thread::yield();
      continue;
    }
    // Mismatches only clear ok instead of asserting, so the loop still drains all kCount elements
    // and the producer can finish.
    if (b.seq != expected) ok = false;
    for (auto p : b.payload) {
      if (p != expected * 2654435761u) ok = false;
    }
    ++expected;
  }
  // The join comes before the final checks so the producer has fully stopped when the count is
  // read.
  producer.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(q.ElementsAvailable(), 0);
}

}  // namespace
