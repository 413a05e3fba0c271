// Four-lane vectors for the equaliser: the measurement with four bands per vector and the cascade with two
// stereo stages per vector. Built with AVX2 enabled and only entered after a run-time check; it includes no
// out-of-line library code, so nothing compiled for AVX2 can be shared with the baseline build.
#include "EqWavefront.h"

#include "EqMeasureKernel.h"

namespace eq_wavefront
{
namespace
{
typedef double v4d __attribute__((vector_size(32)));
typedef int64_t v4i __attribute__((vector_size(32)));

bool HaveAvx2()
{
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Pairs of stages per pass of the wide cascade: a pair shares a vector (stage 2p in lanes 0-1, stage 2p+1 in
// lanes 2-3, each lane pair being the two channels). Five pairs give enough independent work per step to hide
// the latency of each filter's recurrence.
constexpr int kPairsPerPass = 5;

inline v4d Lo2(v4d a) { return __builtin_shufflevector(a, a, 0, 1, 0, 1); }
// Lanes 2-3 of a, then lanes 0-1 of b.
inline v4d HiLo(v4d a, v4d b) { return __builtin_shufflevector(a, b, 2, 3, 4, 5); }

// The same wavefront as the baseline pass (stage j works on sample t - j in step t and takes the y1 of stage
// j - 1 as its input), with two stages per vector. In the ramp-up and ramp-down steps the stages without a
// sample compute on anyway and keep their previous state.
template <int P>
void WidePass(RBJ::BiquadFilter* const* l, RBJ::BiquadFilter* const* r, double* ch0, double* ch1, int n)
{
  constexpr int S = 2 * P;
  v4d b0[P], b1[P], b2[P], a1[P], a2[P], x1[P], x2[P], y1[P], y2[P];
  for (int p = 0; p < P; ++p)
  {
    const int j = 2 * p, k = 2 * p + 1;
    b0[p] = v4d{l[j]->mB0, r[j]->mB0, l[k]->mB0, r[k]->mB0};
    b1[p] = v4d{l[j]->mB1, r[j]->mB1, l[k]->mB1, r[k]->mB1};
    b2[p] = v4d{l[j]->mB2, r[j]->mB2, l[k]->mB2, r[k]->mB2};
    a1[p] = v4d{l[j]->mA1, r[j]->mA1, l[k]->mA1, r[k]->mA1};
    a2[p] = v4d{l[j]->mA2, r[j]->mA2, l[k]->mA2, r[k]->mA2};
    x1[p] = v4d{l[j]->mX1, r[j]->mX1, l[k]->mX1, r[k]->mX1};
    x2[p] = v4d{l[j]->mX2, r[j]->mX2, l[k]->mX2, r[k]->mX2};
    y1[p] = v4d{l[j]->mY1, r[j]->mY1, l[k]->mY1, r[k]->mY1};
    y2[p] = v4d{l[j]->mY2, r[j]->mY2, l[k]->mY2, r[k]->mY2};
  }
  const int total = n + S - 1;
  for (int t = 0; t < total; ++t)
  {
    const bool full = t >= S - 1 && t < n;
    const v4d in0 = t < n ? v4d{ch0[t], ch1[t], 0.0, 0.0} : v4d{0.0, 0.0, 0.0, 0.0};
    v4d in[P];
    // Inputs first, from the states as they were at the start of the step.
    in[0] = HiLo(__builtin_shufflevector(in0, in0, 2, 3, 0, 1), y1[0]);
    for (int p = 1; p < P; ++p)
      in[p] = HiLo(y1[p - 1], Lo2(y1[p]));
    if (full)
    {
#pragma GCC unroll 8
      for (int p = 0; p < P; ++p)
      {
        const v4d y = b0[p] * in[p] + b1[p] * x1[p] + b2[p] * x2[p] - a1[p] * y1[p] - a2[p] * y2[p];
        x2[p] = x1[p];
        x1[p] = in[p];
        y2[p] = y1[p];
        y1[p] = y;
      }
    }
    else
    {
      for (int p = 0; p < P; ++p)
      {
        const int sj = t - 2 * p, sk = sj - 1;
        const v4i active = {sj >= 0 && sj < n ? -1 : 0, sj >= 0 && sj < n ? -1 : 0, sk >= 0 && sk < n ? -1 : 0,
                            sk >= 0 && sk < n ? -1 : 0};
        const v4d y = b0[p] * in[p] + b1[p] * x1[p] + b2[p] * x2[p] - a1[p] * y1[p] - a2[p] * y2[p];
        x2[p] = active ? x1[p] : x2[p];
        x1[p] = active ? in[p] : x1[p];
        y2[p] = active ? y1[p] : y2[p];
        y1[p] = active ? y : y1[p];
      }
    }
    const int out = t - (S - 1);
    if (out >= 0)
    {
      ch0[out] = y1[P - 1][2];
      ch1[out] = y1[P - 1][3];
    }
  }
  for (int p = 0; p < P; ++p)
  {
    const int j = 2 * p, k = 2 * p + 1;
    l[j]->mX1 = x1[p][0], r[j]->mX1 = x1[p][1], l[k]->mX1 = x1[p][2], r[k]->mX1 = x1[p][3];
    l[j]->mX2 = x2[p][0], r[j]->mX2 = x2[p][1], l[k]->mX2 = x2[p][2], r[k]->mX2 = x2[p][3];
    l[j]->mY1 = y1[p][0], r[j]->mY1 = y1[p][1], l[k]->mY1 = y1[p][2], r[k]->mY1 = y1[p][3];
    l[j]->mY2 = y2[p][0], r[j]->mY2 = y2[p][1], l[k]->mY2 = y2[p][2], r[k]->mY2 = y2[p][3];
  }
}
} // namespace

int FilterCascadeWide(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                      double* ch0, double* ch1, int n)
{
  if (!HaveAvx2())
    return 0;
  int j = 0;
  while (numStages - j >= 2)
  {
    const int pairs = (numStages - j) / 2 < kPairsPerPass ? (numStages - j) / 2 : kPairsPerPass;
    RBJ::BiquadFilter* const* l = ch0Stages + j;
    RBJ::BiquadFilter* const* r = ch1Stages + j;
    switch (pairs)
    {
    case 1: WidePass<1>(l, r, ch0, ch1, n); break;
    case 2: WidePass<2>(l, r, ch0, ch1, n); break;
    case 3: WidePass<3>(l, r, ch0, ch1, n); break;
    case 4: WidePass<4>(l, r, ch0, ch1, n); break;
    default: WidePass<5>(l, r, ch0, ch1, n); break;
    }
    j += 2 * pairs;
  }
  return j;
}

bool MeasureBandsWide(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                      double peakScale, double* peaks)
{
  if (!HaveAvx2())
    return false;
  MeasureAllT<v4d, v4i, 2>(filters, envelopes, numBands, input, n, peakScale, peaks);
  return true;
}
} // namespace eq_wavefront
