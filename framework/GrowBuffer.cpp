#include "GrowBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fx {

namespace {

// Own functions rather than the C library's addresses, so the table is constant-initialised and usable by
// buffers that other static objects resize during start-up.
void* SystemReallocate(void* block, size_t bytes) { return std::realloc(block, bytes); }
void* SystemAllocate(size_t bytes) { return std::malloc(bytes); }
void SystemRelease(void* block) { std::free(block); }

constexpr GrowBufferAllocator kSystemAllocator = {&SystemReallocate, &SystemAllocate, &SystemRelease};
constinit const GrowBufferAllocator* gAllocator = &kSystemAllocator;

// Large-granularity buffers keep whole 4096-byte pages less this much, leaving room for the heap's own
// bookkeeping inside the pages.
constexpr int64_t kPageSlack = 96;
constexpr int64_t kPage = 4096;
constexpr int64_t kMaxPageStep = 4194304;
constexpr int64_t kMaxCapacity = INT32_MAX;

// The capacity a buffer of this granularity grows to for n bytes. Computed in 64 bits: for requests near
// 2 GB the geometric step would overflow 32-bit arithmetic, so the result is capped at the largest
// capacity an int32 holds (and never below n).
int64_t GrowCapacity(int64_t n, int64_t granularity) {
  int64_t step = std::max(n / 2, granularity);
  int64_t capacity;
  if (granularity < kPage) {
    capacity = n + step;
  } else {
    step = std::min(step / kPage * kPage, kMaxPageStep);
    capacity = (n + step + kPageSlack) / kPage * kPage - kPageSlack;
  }
  if (capacity > kMaxCapacity) {
    const int64_t pageCap = (kMaxCapacity + kPageSlack) / kPage * kPage - kPageSlack;
    capacity = (granularity >= kPage && pageCap >= n) ? pageCap : kMaxCapacity;
  }
  return capacity;
}

}  // namespace

void SetGrowBufferAllocator(const GrowBufferAllocator* allocator) {
  gAllocator = allocator ? allocator : &kSystemAllocator;
}

GrowBuffer::GrowBuffer(int32_t granularity) { SetGranularity(granularity); }

GrowBuffer::GrowBuffer(const GrowBuffer& other) : mGranularity(other.mGranularity) {
  if (other.mCapacity <= 0) return;
  auto* block = static_cast<uint8_t*>(gAllocator->allocate(size_t(other.mCapacity)));
  if (!block) return;
  if (other.mLength > 0) std::memcpy(block, other.mData, size_t(other.mLength));
  mData = block;
  mCapacity = other.mCapacity;
  mLength = other.mLength;
}

GrowBuffer& GrowBuffer::operator=(const GrowBuffer& other) {
  if (this != &other) {
    GrowBuffer copy(other);
    Swap(copy);
  }
  return *this;
}

GrowBuffer::GrowBuffer(GrowBuffer&& other) noexcept { Swap(other); }

GrowBuffer& GrowBuffer::operator=(GrowBuffer&& other) noexcept {
  if (this != &other) {
    GrowBuffer moved(std::move(other));
    Swap(moved);
  }
  return *this;
}

GrowBuffer::~GrowBuffer() {
  if (mData) gAllocator->release(mData);
}

void GrowBuffer::Swap(GrowBuffer& other) noexcept {
  std::swap(mData, other.mData);
  std::swap(mCapacity, other.mCapacity);
  std::swap(mLength, other.mLength);
  std::swap(mGranularity, other.mGranularity);
}

void* GrowBuffer::Resize(int32_t newLength, bool allowShrink) {
  const int32_t n = std::max(newLength, int32_t(0));
  if (n != mLength) {
    int64_t shrinkBelow = 0;
    if (allowShrink && n < mLength) {
      shrinkBelow = std::max<int64_t>(1, std::min<int64_t>(int64_t(mCapacity) - 4 * int64_t(mGranularity),
                                                           mCapacity / 2));
    }
    if (n <= mCapacity && n >= shrinkBelow) {
      mLength = n;
    } else if (newLength <= 0) {
      if (mData) gAllocator->release(mData);
      mData = nullptr;
      mCapacity = 0;
      mLength = 0;
    } else {
      const int64_t newCapacity = GrowCapacity(n, mGranularity);
      if (newCapacity == mCapacity) {
        mLength = n;
      } else {
        // newCapacity >= n > 0 here, so a block is always wanted.
        auto* block = static_cast<uint8_t*>(gAllocator->reallocate(mData, size_t(newCapacity)));
        if (!block) {
          // The failed reallocation left the old block in place; try a fresh one and move the content over.
          block = static_cast<uint8_t*>(gAllocator->allocate(size_t(newCapacity)));
          if (block) {
            const int32_t keep = std::min(n, mLength);
            if (keep > 0) std::memcpy(block, mData, size_t(keep));
            if (mData) gAllocator->release(mData);
          }
        }
        if (block) {
          mData = block;
          mCapacity = int32_t(newCapacity);
          mLength = n;
        }
      }
    }
  }
  return newLength > 0 ? Get() : nullptr;
}

}  // namespace fx
