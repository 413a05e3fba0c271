#pragma once
// Sets flush-to-zero and denormals-are-zero for the lifetime of the object and restores the caller's flags.
// Long silence lets envelopes and filter states decay into denormals, which are many times slower to compute
// with; normal-range results are unaffected by these flags.
#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>

class ScopedFlushDenormals
{
public:
  ScopedFlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFtzDaz); }
  ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
  static constexpr unsigned kFtzDaz = 0x8040; // bit 15 flush-to-zero, bit 6 denormals-are-zero
  unsigned mSaved;
};
#else
class ScopedFlushDenormals
{
public:
  ScopedFlushDenormals() = default;
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};
#endif
