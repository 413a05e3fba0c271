#pragma once

#include <cstddef>
#include <cstdint>

namespace fx {

// A growable heap block with a logical length. Growth never throws: a failed growth leaves the buffer as it
// was, and callers compare GetSize() with what they asked for.
class GrowBuffer {
 public:
  // Granularities the framework uses: texts grow in small steps, byte buffers in whole pages.
  static constexpr int32_t kTextGranularity = 128;
  static constexpr int32_t kPageGranularity = 4096;

  explicit GrowBuffer(int32_t granularity = kPageGranularity);
  // The copy takes the source's granularity, capacity and content; it is empty when no block can be had.
  GrowBuffer(const GrowBuffer& other);
  GrowBuffer& operator=(const GrowBuffer& other);
  GrowBuffer(GrowBuffer&& other) noexcept;
  GrowBuffer& operator=(GrowBuffer&& other) noexcept;
  ~GrowBuffer();

  // Sets the length to max(newLength, 0), growing geometrically; the block shrinks only when allowShrink is
  // set and the length falls well below the capacity. Returns the data when newLength > 0 (the unchanged old
  // data, or null, after a failed growth) and null when newLength <= 0.
  void* Resize(int32_t newLength, bool allowShrink = false);

  void* Get() const { return mLength > 0 ? mData : nullptr; }
  int32_t GetSize() const { return mLength; }
  int32_t Capacity() const { return mCapacity; }
  int32_t Granularity() const { return mGranularity; }
  // The holder sets this once, before the first Resize.
  void SetGranularity(int32_t granularity) { mGranularity = granularity > 0 ? granularity : 1; }

  // The block itself, also when the length is 0 (for holders that keep storage across a clear).
  uint8_t* Data() const { return mData; }

  void Swap(GrowBuffer& other) noexcept;

 private:
  uint8_t* mData = nullptr;
  int32_t mCapacity = 0;
  int32_t mLength = 0;
  int32_t mGranularity = kPageGranularity;
};

// Allocation functions behind every GrowBuffer. Tests replace them to see how growth behaves when memory
// runs out; nothing else should. Passing null restores the C library's functions. Not thread-safe: set it
// only while no buffer is being resized.
struct GrowBufferAllocator {
  void* (*reallocate)(void* block, size_t bytes);
  void* (*allocate)(size_t bytes);
  void (*release)(void* block);
};
void SetGrowBufferAllocator(const GrowBufferAllocator* allocator);

}  // namespace fx
