#pragma once

// Replaces every form of global new and delete for the test program that links CountingAllocator.cpp: while
// gCounting is set, each allocation adds one to gAllocations. Memory comes from malloc.
#include <atomic>

namespace tp_test {
extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
// Runs out of memory on one thread: while this is n >= 0 there, the thread's next n allocations succeed
// and every later one throws std::bad_alloc. -1, the default, never fails. Per thread, so a plug-in's own
// threads (its user-interface tick) are not hit.
extern thread_local long tAllocationsBeforeFailure;
}  // namespace tp_test
