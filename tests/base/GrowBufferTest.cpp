/*
 * Checks GrowBuffer, a resizable block that keeps a logical size apart from its capacity. The
 * tests cover how capacity grows at a small and at a page granularity, when a smaller size gives
 * memory back, and what a copy takes along. A fixture installs a limited allocator through the
 * free function SetGrowBufferAllocator, which is not tied to any one buffer. That lets tests force
 * allocations to fail and record the sizes asked for. TearDown undoes it so the limit ends with
 * each test.
 */
#include "GrowBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fx {
namespace {

// One row per buffer: a first Resize from empty, then a second one, with the capacity expected
// after each.
struct ResizeCase {
  int32_t granularity;
  int32_t first;
  int32_t second;
  int32_t capacityAfterFirst;
  int32_t capacityAfterSecond;
};

TEST(GrowBuffer, ResizeCapacities) {
  // At granularity 128, 10 grows to 10 + max(5, 128) = 138; 300 then exceeds that and grows to 300
  // + max(150, 128) = 450. At page granularity, 10 and 3000 both land on 4096 − 96 = 4000, while
  // 5000 and 4001 land on 8192 − 96 = 8096.
  const ResizeCase cases[] = {
      {128, 10, 300, 138, 450},      // n + max(n / 2, granularity)
      {128, 200, 100, 328, 328},     // shrinking without allowShrink keeps the block
      {4096, 10, 5000, 4000, 8096},  // whole pages less 96 bytes
      {4096, 3000, 4001, 4000, 8096},
      {4096, 20000000, 20000001, 20000000 / 4096 * 4096 + 4194304 - 96, 20000000 / 4096 * 4096 + 4194304 - 96},
      {1, 1, 2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "granularity " << c.granularity << " first " << c.first);
    GrowBuffer buffer(c.granularity);
    ASSERT_NE(buffer.Resize(c.first), nullptr);
    EXPECT_EQ(buffer.Capacity(), c.capacityAfterFirst);
    EXPECT_EQ(buffer.GetSize(), c.first);
    ASSERT_NE(buffer.Resize(c.second), nullptr);
    EXPECT_EQ(buffer.Capacity(), c.capacityAfterSecond);
    EXPECT_EQ(buffer.GetSize(), c.second);
  }
}

TEST(GrowBuffer, NewBufferIsEmpty) {
  GrowBuffer buffer(128);
  EXPECT_EQ(buffer.Get(), nullptr);
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0);
  EXPECT_EQ(buffer.GetSize(), 0);
  // A negative length is refused and changes nothing.
  EXPECT_EQ(buffer.Resize(-5), nullptr);
  EXPECT_EQ(buffer.GetSize(), 0);
}

TEST(GrowBuffer, ShrinkRules) {
  GrowBuffer buffer(128);
  buffer.Resize(100);
  void* block = buffer.Data();
  const int32_t capacity = buffer.Capacity();

  // The same length changes nothing, even when shrinking is allowed.
  EXPECT_EQ(buffer.Resize(100, true), block);
  EXPECT_EQ(buffer.Capacity(), capacity);

  // At size 0 Get returns null even though Data still reaches the kept block.
  EXPECT_EQ(buffer.Resize(0, false), nullptr);
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_EQ(buffer.Capacity(), capacity);
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.Get(), nullptr);

  buffer.Resize(100);
  // Allowing shrink at size 0 frees the block entirely.
  EXPECT_EQ(buffer.Resize(0, true), nullptr);
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0);

  // Page granularity, capacity 4000: the threshold max(1, min(4000 - 16384, 2000)) is 1, so the block stays.
  GrowBuffer pages(4096);
  pages.Resize(3000);
  block = pages.Data();
  pages.Resize(1000, true);
  EXPECT_EQ(pages.Data(), block);
  EXPECT_EQ(pages.Capacity(), 4000);
  EXPECT_EQ(pages.GetSize(), 1000);

  // Well below half of a large block: it shrinks and keeps the content that still fits.
  GrowBuffer big(128);
  big.Resize(10000);
  std::memset(big.Data(), 0x5A, 10000);
  big.Resize(100, true);
  // 228 is 100 + 128, the same capacity a fresh Resize(100) gives; the first 100 bytes survive the
  // move.
  EXPECT_EQ(big.Capacity(), 228);
  EXPECT_EQ(big.GetSize(), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(big.Data()[i], 0x5A);
}

TEST(GrowBuffer, CopyTakesCapacityAndContent) {
  GrowBuffer source(4096);
  source.Resize(10);
  std::memcpy(source.Data(), "abcdefghij", 10);
  // The copy gets its own block with the source's capacity rather than sharing the pointer.
  GrowBuffer copy(source);
  EXPECT_EQ(copy.Granularity(), 4096);
  EXPECT_EQ(copy.Capacity(), source.Capacity());
  EXPECT_EQ(copy.GetSize(), 10);
  EXPECT_NE(copy.Data(), source.Data());
  EXPECT_EQ(std::memcmp(copy.Data(), "abcdefghij", 10), 0);
}

// An allocator that refuses blocks above a limit and records the largest size asked for.
struct LimitedAllocator {
  // The settings are static so the plain function pointers in GrowBufferAllocator can reach them;
  // largestRequest is updated before the limit check, so refused requests count too.
  static inline size_t limit = 0;
  static inline size_t largestRequest = 0;
  static inline bool reallocFails = false;
  static void* Reallocate(void* block, size_t bytes) {
    largestRequest = std::max(largestRequest, bytes);
    if (reallocFails || bytes > limit) return nullptr;
    return std::realloc(block, bytes);
  }
  static void* Allocate(size_t bytes) {
    largestRequest = std::max(largestRequest, bytes);
    return bytes > limit ? nullptr : std::malloc(bytes);
  }
  static void Release(void* block) { std::free(block); }
};

class GrowBufferOutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    LimitedAllocator::limit = 1 << 20;
    LimitedAllocator::largestRequest = 0;
    LimitedAllocator::reallocFails = false;
    // Static so the pointer handed to SetGrowBufferAllocator stays valid after SetUp returns.
    static const GrowBufferAllocator allocator = {&LimitedAllocator::Reallocate, &LimitedAllocator::Allocate,
                                                  &LimitedAllocator::Release};
    SetGrowBufferAllocator(&allocator);
  }
  void TearDown() override { SetGrowBufferAllocator(nullptr); }
};

TEST_F(GrowBufferOutOfMemory, HugeRequestsNeitherOverflowNorLoseData) {
  for (int32_t granularity : {128, 4096}) {
    // Every request lies far above the 1 MiB limit, and adding half of INT32_MAX to INT32_MAX
    // would wrap an int32; the checks below show the buffer never asks for more than INT32_MAX.
    for (int32_t request : {INT32_MAX, INT32_MAX - 1, INT32_MAX / 2 + 1, 1500000000}) {
      SCOPED_TRACE(testing::Message() << "granularity " << granularity << " request " << request);
      GrowBuffer buffer(granularity);
      buffer.Resize(16);
      std::memcpy(buffer.Data(), "0123456789abcdef", 16);
      void* block = buffer.Data();
      LimitedAllocator::largestRequest = 0;
      // A failed growth leaves the old block, content and size in place and hands back that block.
      EXPECT_EQ(buffer.Resize(request), block);  // the unchanged old data
      // The capacity asked for covers the request and fits an int32: no wrap to a small or negative size.
      EXPECT_GE(LimitedAllocator::largestRequest, size_t(request));
      EXPECT_LE(LimitedAllocator::largestRequest, size_t(INT32_MAX));
      EXPECT_EQ(buffer.GetSize(), 16);
      EXPECT_EQ(buffer.Data(), block);
      EXPECT_EQ(std::memcmp(buffer.Data(), "0123456789abcdef", 16), 0);
    }
  }
}

TEST_F(GrowBufferOutOfMemory, FailedGrowthOfEmptyBufferReturnsNull) {
  GrowBuffer buffer(128);
  // With nothing to keep, a failed growth returns null and the buffer stays empty.
  EXPECT_EQ(buffer.Resize(INT32_MAX), nullptr);
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.Capacity(), 0);
}

TEST_F(GrowBufferOutOfMemory, FreshBlockWhenReallocationFails) {
  GrowBuffer buffer(128);
  buffer.Resize(50);
  std::memset(buffer.Data(), 7, 50);
  LimitedAllocator::reallocFails = true;
  // Reallocate refuses here, yet the growth succeeds with the old content kept; the capacity of
  // 750 is 500 + 250.
  ASSERT_NE(buffer.Resize(500), nullptr);
  EXPECT_EQ(buffer.GetSize(), 500);
  EXPECT_EQ(buffer.Capacity(), 750);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(buffer.Data()[i], 7);
}

}  // namespace
}  // namespace fx
