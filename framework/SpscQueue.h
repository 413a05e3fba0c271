#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

namespace fx {

// A fixed-size lock-free ring for exactly one producer thread and one consumer thread. A ring of N + 1
// slots holds N elements; a push onto a full ring is dropped. Storage is allocated once, in the
// constructor, so Push and Pop never allocate and may run on the audio thread.
template <typename T>
class SpscQueue {
 public:
  // slots: the ring size N + 1. A ring whose storage cannot be had has no slots and refuses every push.
  explicit SpscQueue(int slots) {
    if (slots >= 2) {
      mItems.reset(new (std::nothrow) T[size_t(slots)]);
      if (mItems) mSlots = slots;
    }
  }
  SpscQueue(const SpscQueue&) = delete;
  SpscQueue& operator=(const SpscQueue&) = delete;

  // Producer side. The element is in place before the write index moves (release), so the consumer never
  // sees an index ahead of the element it covers.
  bool Push(const T& item) {
    if (mSlots == 0) return false;
    const int64_t write = mWrite.load(std::memory_order_relaxed);
    const int64_t next = (write + 1) % mSlots;
    if (next == mRead.load(std::memory_order_acquire)) return false;
    mItems[size_t(write)] = item;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer side. The element is copied out before the read index moves, so the producer cannot overwrite
  // it while it is being read.
  bool Pop(T& out) {
    const int64_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire)) return false;
    out = mItems[size_t(read)];
    mRead.store((read + 1) % mSlots, std::memory_order_release);
    return true;
  }

  // Elements waiting; exact on either end's own thread, a snapshot anywhere else.
  int ElementsAvailable() const {
    const int64_t write = mWrite.load(std::memory_order_acquire);
    const int64_t read = mRead.load(std::memory_order_acquire);
    return int(write < read ? write - read + mSlots : write - read);
  }

  int Slots() const { return mSlots; }
  int Capacity() const { return mSlots > 0 ? mSlots - 1 : 0; }

 private:
  std::unique_ptr<T[]> mItems;
  int mSlots = 0;
  // Each index on its own cache line: the producer writes one and the consumer the other.
  alignas(64) std::atomic<int64_t> mWrite{0};
  alignas(64) std::atomic<int64_t> mRead{0};
};

}  // namespace fx
