/*
 * Defines the shared counters and replaces every global new and delete. Each new first passes
 * through CountOrFail, which counts it while gCounting is set and throws std::bad_alloc once the
 * calling thread's allowance is used up; only then does it take memory from malloc or the
 * platform's aligned allocator. The aligned forms of delete hand blocks to AlignedFree and the
 * plain forms to free, so each block must go back through the form that matches how it was
 * allocated.
 */
#include "CountingAllocator.h"

// The counting allocator hands out malloc memory for every form of new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <new>

namespace tp_test {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
thread_local long tAllocationsBeforeFailure = -1;
}  // namespace tp_test

using tp_test::gAllocations;
using tp_test::gCounting;
using tp_test::tAllocationsBeforeFailure;

namespace {
// The count comes before the failure check, so an allocation made to fail is still counted. With
// an allowance of 2, the first two calls lower it to 1 and then 0; the third throws and leaves it
// at 0, so every later call throws as well.
void CountOrFail() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (tAllocationsBeforeFailure == 0) throw std::bad_alloc();
  if (tAllocationsBeforeFailure > 0) --tAllocationsBeforeFailure;
}

// The Windows C runtime has no aligned_alloc: its aligned blocks come from _aligned_malloc and go back to
// _aligned_free, which the aligned forms of delete below call there.
#ifdef _WIN32
void* AlignedAlloc(std::size_t align, std::size_t size) { return _aligned_malloc(size, align); }
void AlignedFree(void* p) { _aligned_free(p); }
#else
void* AlignedAlloc(std::size_t align, std::size_t size) { return std::aligned_alloc(align, size); }
void AlignedFree(void* p) { std::free(p); }
#endif
}  // namespace

void* operator new(std::size_t size) {
  CountOrFail();
  // A zero-size request asks malloc for one byte, so new of size 0 still gets a non-null block.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, std::align_val_t align) {
  CountOrFail();
  const std::size_t a = static_cast<std::size_t>(align);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: size 100 at
  // alignment 64 becomes 128.
  if (void* p = AlignedAlloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }
