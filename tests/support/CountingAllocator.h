#pragma once

// Replaces every form of global new and delete for the test program that links CountingAllocator.cpp: while
// gCounting is set, each allocation adds one to gAllocations. Memory comes from malloc.
#include <atomic>

namespace tp_test {
extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
}  // namespace tp_test
