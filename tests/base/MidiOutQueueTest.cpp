/*
 * Tests a queue of MIDI messages kept sorted by signed offset, with equal offsets left in
 * insertion order. Consume advances a front index, At and Size count only the live entries from
 * that front, and Insert never places an entry before it. When the queue is full, Insert first
 * compacts consumed entries away, then grows (4 to 8 with a step of 4, 0 to 512 with 512), and
 * with a step of 0 it refuses. Reallocate keeps the live entries.
 */
#include "MidiOutQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace fx {
namespace {

// The tag goes into data1 so that Live can tell apart entries that share an offset.
MidiMessage Msg(int32_t offset, uint8_t tag) { return MidiMessage{offset, 0x90, tag, 100}; }

// Lists (offset, tag) for At(0) to Size()-1, so consumed entries never appear.
std::vector<std::pair<int32_t, int>> Live(const MidiOutQueue& q) {
  std::vector<std::pair<int32_t, int>> out;
  for (int32_t i = 0; i < q.Size(); ++i) out.emplace_back(q.At(i).offset, q.At(i).data1);
  return out;
}

TEST(MidiOutQueue, StableOffsetOrder) {
  MidiOutQueue q(512, 512);
  EXPECT_EQ(q.Capacity(), 512);
  q.Insert(Msg(5, 1));
  q.Insert(Msg(2, 2));
  q.Insert(Msg(5, 3));
  q.Insert(Msg(0, 4));
  EXPECT_EQ(Live(q), (std::vector<std::pair<int32_t, int>>{{0, 4}, {2, 2}, {5, 1}, {5, 3}}));
  q.Insert(Msg(-3, 5));  // signed comparison
  q.Insert(Msg(2, 6));
  EXPECT_EQ(Live(q), (std::vector<std::pair<int32_t, int>>{{-3, 5}, {0, 4}, {2, 2}, {2, 6}, {5, 1}, {5, 3}}));
}

TEST(MidiOutQueue, InsertsNeverGoBeforeTheFront) {
  MidiOutQueue q(8, 8);
  q.Insert(Msg(1, 1));
  q.Insert(Msg(9, 2));
  q.Consume(1);
  // Offset 0 sorts below the consumed offset 1 but lands at index 1, the front, so it is the next
  // entry read.
  q.Insert(Msg(0, 3));
  EXPECT_EQ(Live(q), (std::vector<std::pair<int32_t, int>>{{0, 3}, {9, 2}}));
  EXPECT_EQ(q.Front(), 1);
}

TEST(MidiOutQueue, FullQueueCompactsGrowsOrDrops) {
  MidiOutQueue compacting(4, 4);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(compacting.Insert(Msg(i, uint8_t(i))));
  compacting.Consume(2);
  // Four slots are full with two consumed, so the two live entries move down to index 0 instead of
  // the buffer growing. Capacity therefore stays 4 and Front returns to 0.
  ASSERT_TRUE(compacting.Insert(Msg(10, 9)));
  EXPECT_EQ(compacting.Capacity(), 4);
  EXPECT_EQ(compacting.Front(), 0);
  EXPECT_EQ(Live(compacting), (std::vector<std::pair<int32_t, int>>{{2, 2}, {3, 3}, {10, 9}}));

  MidiOutQueue growing(4, 4);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(growing.Insert(Msg(i, uint8_t(i))));
  EXPECT_EQ(growing.Capacity(), 8);
  EXPECT_EQ(growing.Size(), 5);

  MidiOutQueue fixed(4, 0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(fixed.Insert(Msg(i, uint8_t(i))));
  // With a step of 0 there is no room to grow, so Insert returns false and the existing contents
  // are unchanged.
  EXPECT_FALSE(fixed.Insert(Msg(0, 9)));
  EXPECT_EQ(fixed.Size(), 4);
  EXPECT_EQ(fixed.At(0).data1, 0);

  // No first block: the queue grows on the first insertion.
  MidiOutQueue empty(0, 512);
  EXPECT_EQ(empty.Capacity(), 0);
  ASSERT_TRUE(empty.Insert(Msg(3, 1)));
  EXPECT_EQ(empty.Capacity(), 512);
}

TEST(MidiOutQueue, ReallocateKeepsLiveEntries) {
  MidiOutQueue q(4, 4);
  for (int i = 0; i < 3; ++i) q.Insert(Msg(i, uint8_t(i)));
  // Three entries are live, so a capacity of 2 is refused.
  EXPECT_FALSE(q.Reallocate(2));  // below back
  EXPECT_TRUE(q.Reallocate(1024));
  EXPECT_EQ(q.Capacity(), 1024);
  EXPECT_EQ(Live(q), (std::vector<std::pair<int32_t, int>>{{0, 0}, {1, 1}, {2, 2}}));
  q.Clear();
  EXPECT_TRUE(q.IsEmpty());
}

}  // namespace
}  // namespace fx
