#include "ComplexFFT.h"

#include <atomic>
#include <cmath>
#include <cstring>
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

// Two complex values per vector. The products are formed with the same roundings as Mul (a negation and the
// order of an addition change no bits), so the paired loops give the scalar loop's results exactly.
typedef float v4f __attribute__((vector_size(16)));

inline v4f Load2(const Complex* p)
{
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store2(Complex* p, v4f v) { std::memcpy(p, &v, sizeof v); }
inline v4f SwapParts(v4f a) { return __builtin_shufflevector(a, a, 1, 0, 3, 2); }
// (a.re + i a.im)(w.re + i w.im) per complex, or with the conjugate of w when Conjugate.
template <bool Conjugate>
inline v4f Mul2(v4f a, v4f w)
{
  const v4f wr = __builtin_shufflevector(w, w, 0, 0, 2, 2);
  const v4f wi = __builtin_shufflevector(w, w, 1, 1, 3, 3);
  const v4f sign = Conjugate ? v4f{1.0f, -1.0f, 1.0f, -1.0f} : v4f{-1.0f, 1.0f, -1.0f, 1.0f};
  return a * wr + SwapParts(a) * wi * sign;
}
// i t per complex: (-t.im, t.re).
inline v4f TimesI(v4f t) { return SwapParts(t) * v4f{-1.0f, 1.0f, -1.0f, 1.0f}; }

// Calls f(j, w) for j = 0 .. n/4 - 1 with w = (cos, sin) of 2 pi j / n, in three runs so that each loop body is
// straight: the table directly, the eighth-turn point, and the mirrored entries beyond it.
template <typename F>
inline void ForEachTwiddle(int32_t n, int log2n, F&& f)
{
  const int32_t q = n / 4;
  f(0, Complex{1.0f, 0.0f});
  if (n == 8)
  {
    f(1, Complex{kSqrtHalf, kSqrtHalf});
    return;
  }
  const Complex* t = gTable[log2n];
  if (n <= 512)
  {
    for (int32_t j = 1; j < q; ++j)
      f(j, t[j - 1]);
    return;
  }
  const int32_t e = n / 8;
  for (int32_t j = 1; j < e; ++j)
    f(j, t[j - 1]);
  f(e, Complex{kSqrtHalf, kSqrtHalf});
  for (int32_t j = e + 1; j < q; ++j)
  {
    const Complex m = t[q - 1 - j];
    f(j, Complex{m.im, m.re});
  }
}

// Calls f(j, w) for the even j = 0, 2, ..., n/4 - 2 with w holding the twiddles of j and j + 1, read two at a
// time from the table (directly, or mirrored and with their parts swapped past the eighth-turn point).
template <typename F>
inline void ForEachTwiddlePair(int32_t n, int log2n, F&& f)
{
  const int32_t q = n / 4;
  const Complex* t = gTable[log2n];
  f(0, v4f{1.0f, 0.0f, t[0].re, t[0].im});
  const int32_t e = n <= 512 ? q : n / 8;
  for (int32_t j = 2; j < e; j += 2)
    f(j, Load2(t + j - 1));
  if (e == q)
    return;
  const Complex m = t[q - 2 - e];
  f(e, v4f{kSqrtHalf, kSqrtHalf, m.im, m.re});
  for (int32_t j = e + 2; j < q; j += 2)
  {
    const v4f v = Load2(t + q - 2 - j);
    f(j, __builtin_shufflevector(v, v, 3, 2, 1, 0));
  }
}

// The forward combining pass two columns at a time (n / 4 even).
void ForwardPass2(Complex* x0, Complex* xq, Complex* x2, Complex* x3, int32_t n, int log2n)
{
  ForEachTwiddlePair(n, log2n, [=](int32_t j, v4f w) {
    const v4f a = Load2(x0 + j), b = Load2(xq + j), c = Load2(x2 + j), d = Load2(x3 + j);
    Store2(x0 + j, a + c);
    Store2(xq + j, b + d);
    const v4f t1 = a - c, it2 = TimesI(b - d);
    Store2(x2 + j, Mul2<false>(t1 + it2, w));
    Store2(x3 + j, Mul2<true>(t1 - it2, w));
  });
}

// The inverse combining pass two columns at a time (n / 4 even).
void InversePass2(Complex* x0, Complex* xq, Complex* x2, Complex* x3, int32_t n, int log2n)
{
  ForEachTwiddlePair(n, log2n, [=](int32_t j, v4f w) {
    const v4f u = Load2(x0 + j), v = Load2(xq + j);
    const v4f z3 = Mul2<true>(Load2(x2 + j), w);
    const v4f z4 = Mul2<false>(Load2(x3 + j), w);
    const v4f s = z3 + z4, it = TimesI(z3 - z4);
    Store2(x0 + j, u + s);
    Store2(x2 + j, u - s);
    Store2(xq + j, v - it);
    Store2(x3 + j, v + it);
  });
}

inline void Forward4(Complex* x)
{
  const Complex a = x[0], b = x[1], c = x[2], d = x[3];
  const Complex s0 = Add(a, c), s1 = Add(b, d), t1 = Sub(a, c), t2 = Sub(b, d);
  x[0] = Add(s0, s1);
  x[1] = Sub(s0, s1);
  x[2] = {t1.re - t2.im, t1.im + t2.re};
  x[3] = {t1.re + t2.im, t1.im - t2.re};
}

inline void Inverse4(Complex* x)
{
  const Complex u = Add(x[0], x[1]), v = Sub(x[0], x[1]);
  const Complex s = Add(x[2], x[3]), t = Sub(x[2], x[3]);
  x[0] = Add(u, s);
  x[2] = Sub(u, s);
  x[1] = {v.re + t.im, v.im - t.re};
  x[3] = {v.re - t.im, v.im + t.re};
}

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
  if (n == 4)
  {
    Forward4(x);
    return;
  }
  const int32_t q = n / 4;
  Complex* x0 = x;
  Complex* xq = x + q;
  Complex* x2 = x + 2 * q;
  Complex* x3 = x + 3 * q;
  if (q >= 4)
  {
    ForwardPass2(x0, xq, x2, x3, n, log2n);
    Forward(x, n / 2, log2n - 1);
    Forward(x2, q, log2n - 2);
    Forward(x3, q, log2n - 2);
    return;
  }
  ForEachTwiddle(n, log2n, [=](int32_t j, Complex w) {
    const Complex a = x0[j], b = xq[j], c = x2[j], d = x3[j];
    x0[j] = Add(a, c);
    xq[j] = Add(b, d);
    const Complex t1 = Sub(a, c), t2 = Sub(b, d);
    const Complex u = {t1.re - t2.im, t1.im + t2.re}; // t1 + i t2: feeds bins 4k - 1
    const Complex v = {t1.re + t2.im, t1.im - t2.re}; // t1 - i t2: feeds bins 4k + 1
    x2[j] = Mul(u, w);
    x3[j] = Mul(v, Conj(w));
  });
  Forward(x, n / 2, log2n - 1);
  Forward(x2, q, log2n - 2);
  Forward(x3, q, log2n - 2);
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
  if (n == 4)
  {
    Inverse4(x);
    return;
  }
  const int32_t q = n / 4;
  Inverse(x, n / 2, log2n - 1);
  Inverse(x + 2 * q, q, log2n - 2);
  Inverse(x + 3 * q, q, log2n - 2);
  Complex* x0 = x;
  Complex* xq = x + q;
  Complex* x2 = x + 2 * q;
  Complex* x3 = x + 3 * q;
  if (q >= 4)
  {
    InversePass2(x0, xq, x2, x3, n, log2n);
    return;
  }
  ForEachTwiddle(n, log2n, [=](int32_t j, Complex w) {
    const Complex u = x0[j], v = xq[j];
    const Complex z3 = Mul(x2[j], Conj(w));
    const Complex z4 = Mul(x3[j], w);
    const Complex s = Add(z3, z4), t = Sub(z3, z4);
    x0[j] = Add(u, s);
    x2[j] = Sub(u, s);
    xq[j] = {v.re + t.im, v.im - t.re};     // v - i t
    x3[j] = {v.re - t.im, v.im + t.re};     // v + i t
  });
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
