#pragma once
// Small single-precision split-radix FFT: in-place complex transform for the power-of-two sizes 2 to 32768,
// a real-input transform built on it, the bin order the complex transform leaves, and element-wise complex
// products for frequency-domain convolution. Bins are left in a permuted order (see PermutedIndex); no scaling.
#include <cstdint>

class ComplexFFT
{
public:
  struct Complex
  {
    float re;
    float im;
  };

  static constexpr int32_t kMinSize = 2;
  static constexpr int32_t kMaxSize = 32768;

  // Fills the shared tables once; safe to call from several threads at once. The transforms call it themselves.
  static void Init();

  // Forward: natural-order input, bin k left at PermutedIndex(n, k). Inverse: the reverse, unscaled.
  // Sizes other than 2, 4, ..., 32768 leave the buffer untouched.
  static void Transform(Complex* buffer, int32_t n, bool inverse);
  // N real samples viewed as N/2 complex values; every bin comes out doubled (see the implementation notes).
  static void RealTransform(float* buffer, int32_t N, bool inverse);

  // Position of bin k in a forward transform of size n; -1 for an invalid size or bin.
  static int32_t PermutedIndex(int32_t n, int32_t k);
  // The n positions of the bins of size n; null for an invalid size.
  static const int32_t* PermutationTable(int32_t n);

  // Element-wise products; count must be even and at least 2, otherwise nothing is written.
  static void Multiply(Complex* dest, const Complex* src, int32_t count);
  static void MultiplyInto(Complex* dest, const Complex* a, const Complex* b, int32_t count);
  static void MultiplyAdd(Complex* dest, const Complex* a, const Complex* b, int32_t count);

  static bool IsValidSize(int32_t n) { return n >= kMinSize && n <= kMaxSize && (n & (n - 1)) == 0; }
};
