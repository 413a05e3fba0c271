/*
 * Keeps the entries in one malloc'd array between a front and a back index. Consume advances the
 * front; Insert appends and slides the message back past later offsets. A full array is compacted
 * when a head has been consumed, and otherwise grown by whole steps.
 */
#include "MidiOutQueue.h"

#include <cstdlib>
#include <cstring>

namespace fx {

namespace {
// The largest entry count whose size in bytes fits in int32_t.
constexpr int32_t kMaxEntries = INT32_MAX / int32_t(sizeof(MidiMessage));
}

MidiOutQueue::MidiOutQueue(int32_t capacity, int32_t growStep) : mGrowStep(growStep > 0 ? growStep : 0) {
  if (capacity > 0 && capacity <= kMaxEntries) {
    mItems = static_cast<MidiMessage*>(std::malloc(size_t(capacity) * sizeof(MidiMessage)));
    if (mItems) mCapacity = capacity;
  }
}

MidiOutQueue::~MidiOutQueue() { std::free(mItems); }

void MidiOutQueue::Compact() {
  if (mFront <= 0) return;
  mBack -= mFront;
  if (mBack > 0) std::memmove(mItems, mItems + mFront, size_t(mBack) * sizeof(MidiMessage));
  if (mBack < 0) mBack = 0;
  mFront = 0;
}

void MidiOutQueue::Consume(int32_t count) {
  if (count <= 0) return;
  mFront = count >= mBack - mFront ? mBack : mFront + count;
}

bool MidiOutQueue::Reallocate(int32_t capacity) {
  if (capacity < mBack || capacity <= 0 || capacity > kMaxEntries) return false;
  if (capacity == mCapacity) return true;
  auto* items = static_cast<MidiMessage*>(std::realloc(mItems, size_t(capacity) * sizeof(MidiMessage)));
  if (!items) return false;
  mItems = items;
  mCapacity = capacity;
  return true;
}

bool MidiOutQueue::Insert(const MidiMessage& message) {
  if (mBack >= mCapacity) {
    if (mFront > 0) {
      Compact();
    } else {
      if (mGrowStep == 0) return false;
      // Rounds up to the next multiple of the step above the capacity: capacity 10, step 4 gives
      // 12, and capacity 12 gives 16.
      const int64_t grown = (int64_t(mCapacity) / mGrowStep + 1) * mGrowStep;
      if (grown > kMaxEntries || !Reallocate(int32_t(grown))) return false;
    }
  }
  int32_t at = mBack;
  // Only a message earlier than the last entry moves; equal offsets stay behind, so insertion
  // order is kept.
  if (mBack > mFront && message.offset < mItems[mBack - 1].offset) {
    at = mBack - 1;
    while (at > mFront && message.offset < mItems[at - 1].offset) --at;
    std::memmove(mItems + at + 1, mItems + at, size_t(mBack - at) * sizeof(MidiMessage));
  }
  mItems[at] = message;
  ++mBack;
  return true;
}

}  // namespace fx
