#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace fx {

// Sets flush-to-zero and denormals-are-zero for the current thread while it lives and restores the
// previous mode afterwards. Recursive filters decaying towards silence otherwise produce denormal
// numbers, which cost many times a normal operation on x86; the host's own mode is left as it was.
class DenormalGuard {
 public:
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
  DenormalGuard() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
  ~DenormalGuard() { _mm_setcsr(mSaved); }

 private:
  static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR bit 15
  static constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR bit 6
  unsigned mSaved;
#elif defined(__aarch64__)
  DenormalGuard() {
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(mSaved));
    unsigned long long flushed = mSaved | kFlushToZero;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
  }
  ~DenormalGuard() { __asm__ __volatile__("msr fpcr, %0" : : "r"(mSaved)); }

 private:
  static constexpr unsigned long long kFlushToZero = 1ull << 24;  // FPCR.FZ
  unsigned long long mSaved;
#else
  DenormalGuard() = default;
#endif

 public:
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;
};

}  // namespace fx
