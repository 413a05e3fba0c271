#pragma once

#include <cstdint>

#include "MidiMessage.h"

namespace fx {

// The MIDI messages a plug-in emits during one processing call, kept in stable ascending order of sample
// offset. Filled and drained on the audio thread: it grows only when full and no consumed head can be
// dropped, and a failed growth drops the message rather than throwing.
class MidiOutQueue {
 public:
  // capacity entries at first (0 when that allocation fails; the queue then grows on the first insertion);
  // growStep 0 means the queue never grows.
  MidiOutQueue(int32_t capacity, int32_t growStep);
  MidiOutQueue(const MidiOutQueue&) = delete;
  MidiOutQueue& operator=(const MidiOutQueue&) = delete;
  ~MidiOutQueue();

  // Inserts after every entry with an offset less than or equal to the message's. False when dropped.
  bool Insert(const MidiMessage& message);

  // Live entries are those from Front() to Back() - 1.
  int32_t Front() const { return mFront; }
  int32_t Back() const { return mBack; }
  int32_t Size() const { return mBack - mFront; }
  bool IsEmpty() const { return mBack <= mFront; }
  int32_t Capacity() const { return mCapacity; }
  int32_t GrowStep() const { return mGrowStep; }
  void SetGrowStep(int32_t growStep) { mGrowStep = growStep > 0 ? growStep : 0; }
  MidiMessage* Items() { return mItems; }
  const MidiMessage* Items() const { return mItems; }
  // The live entry i entries after the front; i must lie in 0..Size() - 1.
  MidiMessage& At(int32_t i) { return mItems[mFront + i]; }
  const MidiMessage& At(int32_t i) const { return mItems[mFront + i]; }

  // Marks count entries at the front as consumed (clamped to the live entries).
  void Consume(int32_t count);
  // Drops the consumed head: the live entries move to the start and the front becomes 0.
  void Compact();
  // Forgets every entry (front and back 0); the array stays.
  void Clear() { mFront = mBack = 0; }
  // Reallocates the array to capacity entries (never below Back()). False, with nothing changed, on failure.
  bool Reallocate(int32_t capacity);

 private:
  MidiMessage* mItems = nullptr;
  int32_t mCapacity = 0;
  int32_t mGrowStep = 0;
  int32_t mFront = 0;
  int32_t mBack = 0;
};

}  // namespace fx
