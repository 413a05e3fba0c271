// Eight-lane vectors for the equaliser: the cascade with four stereo stages per vector and the measurement with
// eight bands per vector. Built with AVX-512F enabled and only entered after a run-time check; like the four-lane
// source it includes no out-of-line library code.
#include "EqWavefront.h"

#include "EqMeasureKernel.h"

namespace eq_wavefront
{
namespace
{
typedef double v8d __attribute__((vector_size(64)));
typedef int64_t v8i __attribute__((vector_size(64)));

bool HaveAvx512()
{
  static const bool have = __builtin_cpu_supports("avx512f");
  return have;
}

// Groups of four stages per pass: four groups (sixteen stages) give each step enough independent work to hide
// the latency of every filter's recurrence, and measured fastest.
constexpr int kQuadsPerPass = 4;

// Lanes 6-7 of a, then lanes 0-5 of b: each stage's input is the previous stage's last output.
inline v8d Shift(v8d a, v8d b) { return __builtin_shufflevector(a, b, 6, 7, 8, 9, 10, 11, 12, 13); }

// The wavefront of the four-lane pass with four stages per vector (stage 4q + k in lanes 2k and 2k + 1, the two
// channels): every lane runs its filter's own operations in its own order, so the bits are the band-by-band ones.
// The last group holds R real stages (1 to 4); the lanes after them run an all-zero filter whose values are never
// read, since the output is taken from the last real stage, and never written back.
template <int Q, int R>
void QuadPass(RBJ::BiquadFilter* const* l, RBJ::BiquadFilter* const* r, double* ch0, double* ch1, int n)
{
  constexpr int S = 4 * (Q - 1) + R; // real stages
  constexpr int lastGroup = (S - 1) / 4, lastLane = 2 * ((S - 1) % 4);
  v8d b0[Q] = {}, b1[Q] = {}, b2[Q] = {}, a1[Q] = {}, a2[Q] = {}, x1[Q] = {}, x2[Q] = {}, y1[Q] = {}, y2[Q] = {};
  for (int j = 0; j < S; ++j)
  {
    const int q = j / 4, k = j % 4;
    b0[q][2 * k] = l[j]->mB0, b0[q][2 * k + 1] = r[j]->mB0;
    b1[q][2 * k] = l[j]->mB1, b1[q][2 * k + 1] = r[j]->mB1;
    b2[q][2 * k] = l[j]->mB2, b2[q][2 * k + 1] = r[j]->mB2;
    a1[q][2 * k] = l[j]->mA1, a1[q][2 * k + 1] = r[j]->mA1;
    a2[q][2 * k] = l[j]->mA2, a2[q][2 * k + 1] = r[j]->mA2;
    x1[q][2 * k] = l[j]->mX1, x1[q][2 * k + 1] = r[j]->mX1;
    x2[q][2 * k] = l[j]->mX2, x2[q][2 * k + 1] = r[j]->mX2;
    y1[q][2 * k] = l[j]->mY1, y1[q][2 * k + 1] = r[j]->mY1;
    y2[q][2 * k] = l[j]->mY2, y2[q][2 * k + 1] = r[j]->mY2;
  }
  const int total = n + S - 1;
  for (int t = 0; t < total; ++t)
  {
    const bool full = t >= S - 1 && t < n;
    v8d head = {};
    if (t < n)
    {
      head[6] = ch0[t];
      head[7] = ch1[t];
    }
    v8d in[Q];
    // Inputs first, from the states as they were at the start of the step.
    in[0] = Shift(head, y1[0]);
    for (int q = 1; q < Q; ++q)
      in[q] = Shift(y1[q - 1], y1[q]);
    if (full)
    {
#pragma GCC unroll 8
      for (int q = 0; q < Q; ++q)
      {
        const v8d y = b0[q] * in[q] + b1[q] * x1[q] + b2[q] * x2[q] - a1[q] * y1[q] - a2[q] * y2[q];
        x2[q] = x1[q];
        x1[q] = in[q];
        y2[q] = y1[q];
        y1[q] = y;
      }
    }
    else
    {
      for (int q = 0; q < Q; ++q)
      {
        v8i active = {};  // every lane is set below; without the initialiser gcc warns that it may not be
        for (int k = 0; k < 4; ++k)
        {
          const int s = t - (4 * q + k);
          active[2 * k] = active[2 * k + 1] = s >= 0 && s < n ? -1 : 0;
        }
        const v8d y = b0[q] * in[q] + b1[q] * x1[q] + b2[q] * x2[q] - a1[q] * y1[q] - a2[q] * y2[q];
        x2[q] = active ? x1[q] : x2[q];
        x1[q] = active ? in[q] : x1[q];
        y2[q] = active ? y1[q] : y2[q];
        y1[q] = active ? y : y1[q];
      }
    }
    const int out = t - (S - 1);
    if (out >= 0)
    {
      ch0[out] = y1[lastGroup][lastLane];
      ch1[out] = y1[lastGroup][lastLane + 1];
    }
  }
  for (int j = 0; j < S; ++j)
  {
    const int q = j / 4, k = j % 4;
    l[j]->mX1 = x1[q][2 * k], r[j]->mX1 = x1[q][2 * k + 1];
    l[j]->mX2 = x2[q][2 * k], r[j]->mX2 = x2[q][2 * k + 1];
    l[j]->mY1 = y1[q][2 * k], r[j]->mY1 = y1[q][2 * k + 1];
    l[j]->mY2 = y2[q][2 * k], r[j]->mY2 = y2[q][2 * k + 1];
  }
}

template <int Q>
void QuadPassOf(int real, RBJ::BiquadFilter* const* l, RBJ::BiquadFilter* const* r, double* ch0, double* ch1, int n)
{
  switch (real - 4 * (Q - 1))
  {
  case 1: QuadPass<Q, 1>(l, r, ch0, ch1, n); break;
  case 2: QuadPass<Q, 2>(l, r, ch0, ch1, n); break;
  case 3: QuadPass<Q, 3>(l, r, ch0, ch1, n); break;
  default: QuadPass<Q, 4>(l, r, ch0, ch1, n); break;
  }
}
} // namespace

bool MeasureBandsWide512(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                         double peakScale, double* peaks)
{
  if (!HaveAvx512())
    return false;
  // Four vectors of eight bands: all 31 bands in one pass over the input.
  MeasureAllT<v8d, v8i, 4>(filters, envelopes, numBands, input, n, peakScale, peaks);
  return true;
}

int FilterCascadeWide512(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                         double* ch0, double* ch1, int n)
{
  if (!HaveAvx512())
    return 0;
  int j = 0;
  while (j < numStages)
  {
    // Up to sixteen stages per pass; the last pass takes the rest, its last group filled up with unused lanes.
    const int real = numStages - j < 4 * kQuadsPerPass ? numStages - j : 4 * kQuadsPerPass;
    RBJ::BiquadFilter* const* l = ch0Stages + j;
    RBJ::BiquadFilter* const* r = ch1Stages + j;
    switch ((real + 3) / 4)
    {
    case 1: QuadPassOf<1>(real, l, r, ch0, ch1, n); break;
    case 2: QuadPassOf<2>(real, l, r, ch0, ch1, n); break;
    case 3: QuadPassOf<3>(real, l, r, ch0, ch1, n); break;
    default: QuadPassOf<4>(real, l, r, ch0, ch1, n); break;
    }
    j += real;
  }
  return j;
}
} // namespace eq_wavefront
