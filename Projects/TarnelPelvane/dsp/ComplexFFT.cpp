#include "ComplexFFT.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace
{
using Complex = ComplexFFT::Complex;

constexpr int kLog2Max = 15;          // 32768
constexpr int kPermutationSize = 65534; // blocks of 2, 4, ..., 32768
constexpr float kSqrtHalf = 0.707106781f;

// Tables of sizes 16 to 32768 (log2 4 to 15). Up to 512 they hold the angles of a quarter turn, from 1024 on
// only those of an eighth: the rest follows by symmetry.
int TableEntries(int log2n)
{
  const int n = 1 << log2n;
  return n <= 512 ? n / 4 - 1 : n / 8 - 1;
}
constexpr int kTwiddleTotal = 3 + 7 + 15 + 31 + 63 + 127 + 127 + 255 + 511 + 1023 + 2047 + 4095;

Complex gTwiddles[kTwiddleTotal];
Complex* gTable[kLog2Max + 1];
int32_t gPermutation[kPermutationSize];
std::atomic<bool> gInitialised{false};
std::once_flag gInitOnce;

const Complex kTable16[3] = {{0.923879533f, 0.382683432f}, {0.707106781f, 0.707106781f}, {0.382683432f, 0.923879533f}};
const Complex kTable32[7] = {{0.98078528f, 0.195090322f},  {0.923879533f, 0.382683432f}, {0.831469612f, 0.555570233f},
                             {0.707106781f, 0.707106781f}, {0.555570233f, 0.831469612f}, {0.382683432f, 0.923879533f},
                             {0.195090322f, 0.98078528f}};

int Log2(int32_t n)
{
  int l = 0;
  while ((1 << l) < n)
    ++l;
  return l;
}

// Position rule of the split-radix order (see PermutedIndex).
int32_t P(int32_t a, int32_t n)
{
  if (n < 3)
    return a;
  if (a < n / 2)
    return 2 * P(a, n / 2);
  const int32_t a2 = a - n / 2;
  const int32_t c = n / 4;
  if (a2 < c)
    return 4 * P(a2, c) + 1;
  return (4 * P(a2 - c, c) - 1) & (n - 1);
}

void BuildTables()
{
  Complex* next = gTwiddles;
  for (int l = 4; l <= kLog2Max; ++l)
  {
    gTable[l] = next;
    next += TableEntries(l);
  }
  for (int i = 0; i < 3; ++i)
    gTable[4][i] = kTable16[i];
  for (int i = 0; i < 7; ++i)
    gTable[5][i] = kTable32[i];
  for (int l = 6; l <= kLog2Max; ++l)
  {
    const int n = 1 << l;
    for (int i = 0; i < TableEntries(l); ++i)
    {
      if (i % 2 == 0)
      {
        const double a = (i + 1) * 6.283185307179586 / n;
        gTable[l][i] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
      }
      else
      {
        gTable[l][i] = gTable[l - 1][(i - 1) / 2]; // the same angle in the table of half the size
      }
    }
  }
  for (int32_t n = 2; n <= ComplexFFT::kMaxSize; n *= 2)
  {
    int32_t* block = gPermutation + (n - 2);
    block[0] = 0;
    for (int32_t i = 1; i < n; ++i)
      block[n - P(i, n)] = i;
  }
}

// (cos, sin) of 2 pi j / n for 0 <= j < n / 4.
inline Complex Twiddle(int32_t n, int log2n, int32_t j)
{
  if (j == 0)
    return {1.0f, 0.0f};
  if (n == 8)
    return {kSqrtHalf, kSqrtHalf};
  if (n <= 512 || j < n / 8)
    return gTable[log2n][j - 1];
  if (j == n / 8)
    return {kSqrtHalf, kSqrtHalf};
  const Complex t = gTable[log2n][n / 4 - 1 - j];
  return {t.im, t.re};
}

inline Complex Add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex Sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex Mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Complex Conj(Complex a) { return {a.re, -a.im}; }

void Forward(Complex* x, int32_t n, int log2n)
{
  if (n == 1)
    return;
  if (n == 2)
  {
    const Complex a = x[0], b = x[1];
    x[0] = Add(a, b);
    x[1] = Sub(a, b);
    return;
  }
  const int32_t q = n / 4;
  for (int32_t j = 0; j < q; ++j)
  {
    const Complex a = x[j], b = x[j + q], c = x[j + 2 * q], d = x[j + 3 * q];
    x[j] = Add(a, c);
    x[j + q] = Add(b, d);
    const Complex t1 = Sub(a, c), t2 = Sub(b, d);
    const Complex u = {t1.re - t2.im, t1.im + t2.re}; // t1 + i t2: feeds bins 4k - 1
    const Complex v = {t1.re + t2.im, t1.im - t2.re}; // t1 - i t2: feeds bins 4k + 1
    const Complex w = Twiddle(n, log2n, j);
    x[j + 2 * q] = Mul(u, w);
    x[j + 3 * q] = Mul(v, Conj(w));
  }
  Forward(x, n / 2, log2n - 1);
  Forward(x + 2 * q, q, log2n - 2);
  Forward(x + 3 * q, q, log2n - 2);
}

// The adjoint of Forward: sub-transforms first, then the combining pass.
void Inverse(Complex* x, int32_t n, int log2n)
{
  if (n == 1)
    return;
  if (n == 2)
  {
    const Complex a = x[0], b = x[1];
    x[0] = Add(a, b);
    x[1] = Sub(a, b);
    return;
  }
  const int32_t q = n / 4;
  Inverse(x, n / 2, log2n - 1);
  Inverse(x + 2 * q, q, log2n - 2);
  Inverse(x + 3 * q, q, log2n - 2);
  for (int32_t j = 0; j < q; ++j)
  {
    const Complex w = Twiddle(n, log2n, j);
    const Complex u = x[j], v = x[j + q];
    const Complex z3 = Mul(x[j + 2 * q], Conj(w));
    const Complex z4 = Mul(x[j + 3 * q], w);
    const Complex s = Add(z3, z4), t = Sub(z3, z4);
    x[j] = Add(u, s);
    x[j + 2 * q] = Sub(u, s);
    x[j + q] = {v.re + t.im, v.im - t.re};     // v - i t
    x[j + 3 * q] = {v.re - t.im, v.im + t.re}; // v + i t
  }
}
} // namespace

void ComplexFFT::Init()
{
  if (gInitialised.load(std::memory_order_acquire))
    return;
  // A second thread arriving here waits until the first has filled the tables.
  std::call_once(gInitOnce, [] {
    BuildTables();
    gInitialised.store(true, std::memory_order_release);
  });
}

void ComplexFFT::Transform(Complex* buffer, int32_t n, bool inverse)
{
  if (!IsValidSize(n) || !buffer)
    return;
  Init();
  if (inverse)
    Inverse(buffer, n, Log2(n));
  else
    Forward(buffer, n, Log2(n));
}

int32_t ComplexFFT::PermutedIndex(int32_t n, int32_t k)
{
  if (!IsValidSize(n) || k < 0 || k >= n)
    return -1;
  Init();
  return gPermutation[n - 2 + k];
}

const int32_t* ComplexFFT::PermutationTable(int32_t n)
{
  if (!IsValidSize(n))
    return nullptr;
  Init();
  return gPermutation + (n - 2);
}

void ComplexFFT::RealTransform(float* buffer, int32_t N, bool inverse)
{
  if (!IsValidSize(N) || !buffer)
    return;
  Init();
  if (N == 2)
  {
    const float a = buffer[0], b = buffer[1];
    buffer[0] = inverse ? a + b : 2.0f * (a + b);
    buffer[1] = inverse ? a - b : 2.0f * (a - b);
    return;
  }
  Complex* z = reinterpret_cast<Complex*>(buffer);
  const int32_t half = N / 2;
  const int log2N = Log2(N);
  const int32_t* perm = gPermutation + (half - 2);
  auto untangle = [&](bool inv) {
    for (int32_t k = 1; k < N / 4; ++k)
    {
      const Complex w = Twiddle(N, log2N, k);
      const float c = w.re, s = w.im;
      const int32_t p = perm[k], q = perm[half - k];
      const float d = z[p].re, e = z[p].im, f = z[q].re, g = z[q].im;
      const float h = inv ? s * (d - f) + c * (e + g) : s * (d - f) - c * (e + g);
      const float l = inv ? s * (e + g) - c * (d - f) : s * (e + g) + c * (d - f);
      z[p] = {d + f - h, e - g - l};
      z[q] = {d + f + h, -(l + e - g)};
    }
    Complex& m = z[perm[N / 4]];
    m = {2.0f * m.re, -2.0f * m.im};
  };
  if (!inverse)
  {
    Forward(z, half, log2N - 1);
    const float r = z[0].re, t = z[0].im;
    z[0] = {2.0f * (r + t), 2.0f * (r - t)};
    untangle(false);
  }
  else
  {
    const float a = z[0].re, b = z[0].im;
    z[0] = {a + b, a - b};
    untangle(true);
    Inverse(z, half, log2N - 1);
  }
}

void ComplexFFT::Multiply(Complex* dest, const Complex* src, int32_t count)
{
  if (count < 2 || (count & 1))
    return;
  for (int32_t i = 0; i < count; ++i)
    dest[i] = Mul(dest[i], src[i]);
}

void ComplexFFT::MultiplyInto(Complex* dest, const Complex* a, const Complex* b, int32_t count)
{
  if (count < 2 || (count & 1))
    return;
  for (int32_t i = 0; i < count; ++i)
    dest[i] = Mul(a[i], b[i]);
}

void ComplexFFT::MultiplyAdd(Complex* dest, const Complex* a, const Complex* b, int32_t count)
{
  if (count < 2 || (count & 1))
    return;
  for (int32_t i = 0; i < count; ++i)
    dest[i] = Add(dest[i], Mul(a[i], b[i]));
}
