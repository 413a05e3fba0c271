// The spare FFT: bin order, values against double-precision DFTs, round trips at every size, invalid sizes,
// the element-wise products and table set-up from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ComplexFFT.h"
#include "RefData.h"

using C = ComplexFFT::Complex;

namespace
{
// Each element takes its real and then its imaginary part from one seeded generator, in the
// left-to-right order a braced list fixes, so a given seed always gives the same values in [-1,
// 1).
std::vector<C> RandomComplex(unsigned seed, int n)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<C> v(n);
  for (C& c : v)
    c = {d(gen), d(gen)};
  return v;
}

// Largest error relative to the largest magnitude of the expected bins.
double RelativeError(const std::vector<double>& got, const std::vector<double>& want)
{
  double err = 0.0, mag = 0.0;
  for (size_t i = 0; i < want.size(); ++i)
  {
    // Only the first want.size() entries are compared, so got must be at least that long; real and
    // imaginary entries count alike.
    err = std::max(err, std::fabs(got[i] - want[i]));
    mag = std::max(mag, std::fabs(want[i]));
  }
  return err / mag;
}
} // namespace

TEST(ComplexFFT, PermutationBlocks)
{
  // Entry k of a table is the storage position of bin k after a forward transform: the size-four
  // test below finds bin 1 (value -i) at position 3, and p4[1] is 3.
  const int32_t* p8 = ComplexFFT::PermutationTable(8);
  ASSERT_NE(p8, nullptr);
  EXPECT_EQ(std::vector<int32_t>(p8, p8 + 8), (std::vector<int32_t>{0, 6, 3, 5, 1, 7, 2, 4}));
  const int32_t* p16 = ComplexFFT::PermutationTable(16);
  EXPECT_EQ(std::vector<int32_t>(p16, p16 + 16),
            (std::vector<int32_t>{0, 12, 6, 11, 3, 15, 5, 9, 1, 13, 7, 10, 2, 14, 4, 8}));
  const int32_t* p4 = ComplexFFT::PermutationTable(4);
  EXPECT_EQ(std::vector<int32_t>(p4, p4 + 4), (std::vector<int32_t>{0, 3, 1, 2}));
  // For n = 2, bin 1 sits at position 1, so that size keeps the natural order.
  EXPECT_EQ(ComplexFFT::PermutedIndex(2, 1), 1);
  // Every block is a permutation.
  for (int32_t n = 2; n <= 32768; n *= 2)
  {
    std::vector<int32_t> b(ComplexFFT::PermutationTable(n), ComplexFFT::PermutationTable(n) + n);
    std::sort(b.begin(), b.end());
    for (int32_t i = 0; i < n; ++i)
      ASSERT_EQ(b[i], i) << n;
  }
  // A size that is not a power of two has no table, and a bin index at or above n, or a size above
  // 32768, gives -1 rather than a position.
  EXPECT_EQ(ComplexFFT::PermutationTable(6), nullptr);
  EXPECT_EQ(ComplexFFT::PermutedIndex(8, 8), -1);
  EXPECT_EQ(ComplexFFT::PermutedIndex(65536, 1), -1);
}

TEST(ComplexFFT, SizeFourByHand)
{
  std::vector<C> a = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
  ComplexFFT::Transform(a.data(), 4, false);
  for (const C& c : a)
    EXPECT_TRUE(c.re == 1.0f && c.im == 0.0f);
  std::vector<C> b = {{0, 0}, {1, 0}, {0, 0}, {0, 0}};
  ComplexFFT::Transform(b.data(), 4, false);
  // By position these are bins 0, 2, 3 and 1 of an impulse at 1, whose bin k is exp(-2πik/4); so
  // bin 1, -i, lies at position 3, and the comparison allows no rounding.
  const C want[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(b[i].re == want[i].re && b[i].im == want[i].im) << i;
}

TEST(ComplexFFT, ForwardMatchesDoublePrecisionDft)
{
  refdata::RefFile ref;
  ASSERT_TRUE(ref.Load("fft.txt"));
  for (int n = 2; n <= 512; n *= 2)
  {
    // Records hold interleaved real and imaginary doubles; the input is rounded to float before
    // the transform.
    const std::vector<double>& in = ref.Get("c" + std::to_string(n) + ".in");
    const std::vector<double>& want = ref.Get("c" + std::to_string(n) + ".out");
    std::vector<C> buf(n);
    for (int i = 0; i < n; ++i)
      buf[i] = {static_cast<float>(in[2 * i]), static_cast<float>(in[2 * i + 1])};
    ComplexFFT::Transform(buf.data(), n, false);
    std::vector<double> got(2 * n);
    for (int k = 0; k < n; ++k)
    {
      // Fetching bin k from its permuted position puts got in the natural bin order of the
      // reference.
      const C c = buf[ComplexFFT::PermutedIndex(n, k)];
      got[2 * k] = c.re, got[2 * k + 1] = c.im;
    }
    EXPECT_LT(RelativeError(got, want), 2e-6) << n;

    // The inverse of the bins gives back n times the input.
    ComplexFFT::Transform(buf.data(), n, true);
    // The inverse ran straight on the permuted bins, and its result is compared in natural order,
    // so it takes the forward layout; dividing by n undoes the unnormalised scale.
    std::vector<double> back(2 * n);
    for (int i = 0; i < n; ++i)
      back[2 * i] = buf[i].re / n, back[2 * i + 1] = buf[i].im / n;
    EXPECT_LT(RelativeError(back, in), 4e-6) << n;
  }
}

TEST(ComplexFFT, RealForwardMatchesDoublePrecisionDft)
{
  refdata::RefFile ref;
  ASSERT_TRUE(ref.Load("fft.txt"));
  for (int N = 4; N <= 512; N *= 2)
  {
    const std::vector<double>& in = ref.Get("r" + std::to_string(N) + ".in");
    const std::vector<double>& X = ref.Get("r" + std::to_string(N) + ".out");
    std::vector<float> buf(in.begin(), in.end());
    ComplexFFT::RealTransform(buf.data(), N, false);
    const int half = N / 2;
    // Reads the N floats as N/2 complex pairs, which relies on C holding re then im as two floats.
    const C* z = reinterpret_cast<const C*>(buf.data());
    std::vector<double> got, want;
    // Position 0 packs bin 0 in its real part and bin N/2 in its imaginary part, both real for
    // real input; every bin comes out doubled, hence 2 * X.
    got.push_back(z[0].re), want.push_back(2 * X[0]);
    got.push_back(z[0].im), want.push_back(2 * X[2 * half]);
    // Bins 1 to half-1 lie at the permuted positions of a half-size table; for example N = 4 gives
    // half = 2 and bin 1 at z[1].
    for (int k = 1; k < half; ++k)
    {
      const C c = z[ComplexFFT::PermutedIndex(half, k)];
      got.push_back(c.re), want.push_back(2 * X[2 * k]);
      got.push_back(c.im), want.push_back(2 * X[2 * k + 1]);
    }
    EXPECT_LT(RelativeError(got, want), 2e-6) << N;
  }
}

TEST(ComplexFFT, RoundTripsAtEverySize)
{
  for (int32_t n = 2; n <= 32768; n *= 2)
  {
    std::vector<C> x = RandomComplex(n, n), y = x;
    ComplexFFT::Transform(y.data(), n, false);
    ComplexFFT::Transform(y.data(), n, true);
    double err = 0.0;
    for (int i = 0; i < n; ++i)
      err = std::max({err, double(std::fabs(y[i].re / n - x[i].re)), double(std::fabs(y[i].im / n - x[i].im))});
    EXPECT_LT(err, 1e-5) << n;

    std::vector<float> r(n), r0;
    for (int i = 0; i < n; ++i)
      r[i] = std::sin(0.37f * i) + 0.25f * std::cos(1.3f * i);
    r0 = r;
    ComplexFFT::RealTransform(r.data(), n, false);
    ComplexFFT::RealTransform(r.data(), n, true);
    double rerr = 0.0;
    for (int i = 0; i < n; ++i)
      rerr = std::max(rerr, std::fabs(r[i] / (2.0 * n) - r0[i]));
    EXPECT_LT(rerr, 1e-5) << "real " << n;
  }
  // By hand, forward gives 2*(3+1) = 8 and 2*(3-1) = 4 as bins 0 and 1 in one pair; the inverse of
  // {8, 4} is {12, 4}, four times {3, 1}.
  std::vector<float> two = {3.0f, 1.0f};
  ComplexFFT::RealTransform(two.data(), 2, false);
  EXPECT_EQ(two, (std::vector<float>{8.0f, 4.0f}));
  ComplexFFT::RealTransform(two.data(), 2, true);
  EXPECT_EQ(two, (std::vector<float>{12.0f, 4.0f})); // 2N times the input
}

TEST(ComplexFFT, ConstantRealSignal)
{
  const int N = 64;
  std::vector<float> x(N, 0.5f);
  ComplexFFT::RealTransform(x.data(), N, false);
  // The doubled DC bin is 2 * 64 * 0.5 = 64; every other float, x[1] with the packed Nyquist bin
  // included, stays near zero.
  EXPECT_FLOAT_EQ(x[0], 2.0f * N * 0.5f);
  for (int i = 1; i < N; ++i)
    EXPECT_NEAR(x[i], 0.0f, 1e-5f) << i;
}

TEST(ComplexFFT, InvalidSizesLeaveTheBufferUntouched)
{
  for (int32_t n : {0, 1, 3, 6, 12, 100, 65536, -4})
  {
    // The 70000-element buffer is longer than every positive size tried, so writes up to n
    // elements would stay in bounds and show in the memcmp.
    std::vector<C> x = RandomComplex(5, 70000), y = x;
    ComplexFFT::Transform(x.data(), n, false);
    ComplexFFT::Transform(x.data(), n, true);
    ComplexFFT::RealTransform(reinterpret_cast<float*>(x.data()), n, false);
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(C)), 0) << n;
  }
}

TEST(ComplexFFT, ElementWiseProducts)
{
  std::vector<C> a = {{1, 2}, {3, -1}, {0.5f, 0.25f}, {-2, 0}};
  std::vector<C> b = {{2, -1}, {1, 1}, {4, 8}, {0, 3}};
  // For pair 0, (1+2i)(2-i) = 4+3i; all inputs and products here are small binary fractions, so
  // equality is exact.
  auto product = [](C x, C y) { return C{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; };
  std::vector<C> d = a;
  // Multiply overwrites its first argument, MultiplyInto writes to a separate destination, and
  // MultiplyAdd adds the product onto what the destination held.
  ComplexFFT::Multiply(d.data(), b.data(), 4);
  std::vector<C> into(4), acc = a;
  ComplexFFT::MultiplyInto(into.data(), a.data(), b.data(), 4);
  ComplexFFT::MultiplyAdd(acc.data(), a.data(), b.data(), 4);
  for (int i = 0; i < 4; ++i)
  {
    const C p = product(a[i], b[i]);
    EXPECT_TRUE(d[i].re == p.re && d[i].im == p.im) << i;
    EXPECT_TRUE(into[i].re == p.re && into[i].im == p.im) << i;
    EXPECT_TRUE(acc[i].re == a[i].re + p.re && acc[i].im == a[i].im + p.im) << i;
  }
  // Each of these counts, the positive 3 and 1 included, must leave all four elements untouched;
  // only the count 4 above is seen to change anything.
  for (int32_t count : {3, 1, 0, -2})
  {
    std::vector<C> x = a;
    ComplexFFT::Multiply(x.data(), b.data(), count);
    ComplexFFT::MultiplyInto(x.data(), a.data(), b.data(), count);
    ComplexFFT::MultiplyAdd(x.data(), a.data(), b.data(), count);
    EXPECT_EQ(std::memcmp(x.data(), a.data(), 4 * sizeof(C)), 0) << count;
  }
}

TEST(ComplexFFTThreads, ConcurrentFirstUseSeesCompleteTables)
{
  // Several threads race to be first; each must see finished tables (a half-filled table gives wrong bins).
  std::vector<C> x = RandomComplex(77, 4096);
  // One copy of the input per thread, so no two threads write the same buffer.
  std::vector<std::vector<C>> results(6, x);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&r] {
      ComplexFFT::Init();
      ComplexFFT::Transform(r.data(), 4096, false);
    });
  for (auto& t : threads)
    t.join();
  std::vector<C> single = x;
  // The single-threaded transform runs after every thread has joined, and each threaded result
  // must match it byte for byte.
  ComplexFFT::Transform(single.data(), 4096, false);
  for (const auto& r : results)
    EXPECT_EQ(std::memcmp(r.data(), single.data(), single.size() * sizeof(C)), 0);
}
