#pragma once
// A fixed ring of pointers between one producer thread and one consumer thread. The producer pushes under
// the queue's own mutex (only the producer takes it, so it is never contended); the consumer takes entries
// by an atomic exchange of the slot and never locks.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace AAX_IContainer {
enum EStatus : int32_t { eStatus_Success = 0, eStatus_Overflow = 1, eStatus_Unsupported = 2 };
}

template <typename T, size_t N>
class AAX_CAtomicQueue {
 public:
  AAX_CAtomicQueue() {
    for (auto& slot : mSlots) slot.store(nullptr, std::memory_order_relaxed);
  }
  AAX_CAtomicQueue(const AAX_CAtomicQueue&) = delete;
  AAX_CAtomicQueue& operator=(const AAX_CAtomicQueue&) = delete;

  static constexpr size_t Capacity() { return N; }

  // Producer thread. Overflow when every slot is taken (the element stays the caller's); null is refused.
  AAX_IContainer::EStatus Push(T* element) {
    if (!element) return AAX_IContainer::eStatus_Unsupported;
    std::lock_guard<std::mutex> lock(mPushMutex);
    std::atomic<T*>& slot = mSlots[mWrite % N];
    if (slot.load(std::memory_order_acquire) != nullptr) return AAX_IContainer::eStatus_Overflow;
    slot.store(element, std::memory_order_release);
    ++mWrite;
    return AAX_IContainer::eStatus_Success;
  }

  // Consumer thread: the oldest element, or null.
  T* Pop() {
    std::atomic<T*>& slot = mSlots[mRead % N];
    T* element = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (element) ++mRead;
    return element;
  }

  // Consumer thread: the oldest element without taking it, or null.
  T* Peek() const { return mSlots[mRead % N].load(std::memory_order_acquire); }

 private:
  std::array<std::atomic<T*>, N> mSlots;
  std::mutex mPushMutex;
  uint64_t mWrite = 0;  // producer only
  uint64_t mRead = 0;   // consumer only
};
