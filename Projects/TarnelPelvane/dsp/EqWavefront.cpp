#include "EqWavefront.h"

#include <algorithm>
#include <cstdint>

namespace eq_wavefront
{
namespace
{
// Plain vector types: element-wise operations are the same IEEE operations as the scalar code, and the build
// forbids contraction into fused multiply-adds, so every lane rounds exactly like the scalar filter.
typedef double v2d __attribute__((vector_size(16)));
typedef int64_t v2i __attribute__((vector_size(16)));

// Stages per pass of the cascade: their states fit the 16 vector registers of the baseline instruction set.
constexpr int kStagesPerPass = 3;
// Bands (two vectors of two lanes) per pass of the measurement, for the same reason.
constexpr int kBandsPerPass = 4;

// A pass of S cascaded stereo biquads over the block, in place. Step t runs stage j on sample t - j, taking
// as input the output stage j - 1 produced in step t - 1 (its y1): the S stages of one step are independent
// and overlap, while each filter still sees its samples in order. Stages are visited from the last to the
// first so that the y1 of stage j - 1 is still the previous step's.
template <int S>
void CascadePass(RBJ::BiquadFilter* const* l, RBJ::BiquadFilter* const* r, double* ch0, double* ch1, int n)
{
  v2d b0[S], b1[S], b2[S], a1[S], a2[S], x1[S], x2[S], y1[S], y2[S];
  for (int j = 0; j < S; ++j)
  {
    b0[j] = v2d{l[j]->mB0, r[j]->mB0};
    b1[j] = v2d{l[j]->mB1, r[j]->mB1};
    b2[j] = v2d{l[j]->mB2, r[j]->mB2};
    a1[j] = v2d{l[j]->mA1, r[j]->mA1};
    a2[j] = v2d{l[j]->mA2, r[j]->mA2};
    x1[j] = v2d{l[j]->mX1, r[j]->mX1};
    x2[j] = v2d{l[j]->mX2, r[j]->mX2};
    y1[j] = v2d{l[j]->mY1, r[j]->mY1};
    y2[j] = v2d{l[j]->mY2, r[j]->mY2};
  }
#define TP_EQ_TICK(j, in)                                                                                      \
  do                                                                                                           \
  {                                                                                                            \
    const v2d in_ = (in);                                                                                      \
    const v2d y_ = b0[j] * in_ + b1[j] * x1[j] + b2[j] * x2[j] - a1[j] * y1[j] - a2[j] * y2[j];                \
    x2[j] = x1[j];                                                                                             \
    x1[j] = in_;                                                                                               \
    y2[j] = y1[j];                                                                                             \
    y1[j] = y_;                                                                                                \
  } while (0)

  const int total = n + S - 1;
  const int fullStart = std::min(S - 1, total);
  auto guardedStep = [&](int t) {
    const v2d in0 = t < n ? v2d{ch0[t], ch1[t]} : v2d{0.0, 0.0};
    for (int j = S - 1; j >= 0; --j)
    {
      const int s = t - j;
      if (s < 0 || s >= n)
        continue;
      TP_EQ_TICK(j, j == 0 ? in0 : y1[j - 1]);
    }
    const int out = t - (S - 1);
    if (out >= 0 && out < n)
    {
      ch0[out] = y1[S - 1][0];
      ch1[out] = y1[S - 1][1];
    }
  };
  int t = 0;
  for (; t < fullStart; ++t)
    guardedStep(t);
  for (; t < n; ++t)
  {
    const v2d in0 = v2d{ch0[t], ch1[t]};
#pragma GCC unroll 8
    for (int j = S - 1; j >= 1; --j)
      TP_EQ_TICK(j, y1[j - 1]);
    TP_EQ_TICK(0, in0);
    ch0[t - (S - 1)] = y1[S - 1][0];
    ch1[t - (S - 1)] = y1[S - 1][1];
  }
  for (; t < total; ++t)
    guardedStep(t);
#undef TP_EQ_TICK

  for (int j = 0; j < S; ++j)
  {
    l[j]->mX1 = x1[j][0], r[j]->mX1 = x1[j][1];
    l[j]->mX2 = x2[j][0], r[j]->mX2 = x2[j][1];
    l[j]->mY1 = y1[j][0], r[j]->mY1 = y1[j][1];
    l[j]->mY2 = y2[j][0], r[j]->mY2 = y2[j][1];
  }
}

// One pass of G vectors (2 bands each) of band-pass filter, envelope and peak over the same input.
template <int G>
void MeasurePass(RBJ::BandPass* f, BandEnvelope* env, int lanes, const double* input, int n, double peakScale,
                 double* peaks)
{
  constexpr int W = 2 * G;
  double c[14][W] = {};
  for (int b = 0; b < lanes; ++b)
  {
    c[0][b] = f[b].mB0, c[1][b] = f[b].mB1, c[2][b] = f[b].mB2, c[3][b] = f[b].mA1, c[4][b] = f[b].mA2;
    c[5][b] = f[b].mX1, c[6][b] = f[b].mX2, c[7][b] = f[b].mY1, c[8][b] = f[b].mY2;
    c[9][b] = env[b].mEnvelope, c[10][b] = env[b].mRise, c[11][b] = 1.0 - env[b].mRise;
    c[12][b] = env[b].mFall, c[13][b] = 1.0 - env[b].mFall;
  }
  // Unused lanes run an all-zero filter and are never written back.
  v2d b0[G], b1[G], b2[G], a1[G], a2[G], x1[G], x2[G], y1[G], y2[G], e[G], rise[G], riseC[G], fall[G], fallC[G], p[G];
  for (int g = 0; g < G; ++g)
  {
    const int i = 2 * g;
    b0[g] = v2d{c[0][i], c[0][i + 1]}, b1[g] = v2d{c[1][i], c[1][i + 1]}, b2[g] = v2d{c[2][i], c[2][i + 1]};
    a1[g] = v2d{c[3][i], c[3][i + 1]}, a2[g] = v2d{c[4][i], c[4][i + 1]};
    x1[g] = v2d{c[5][i], c[5][i + 1]}, x2[g] = v2d{c[6][i], c[6][i + 1]};
    y1[g] = v2d{c[7][i], c[7][i + 1]}, y2[g] = v2d{c[8][i], c[8][i + 1]};
    e[g] = v2d{c[9][i], c[9][i + 1]}, rise[g] = v2d{c[10][i], c[10][i + 1]}, riseC[g] = v2d{c[11][i], c[11][i + 1]};
    fall[g] = v2d{c[12][i], c[12][i + 1]}, fallC[g] = v2d{c[13][i], c[13][i + 1]};
    p[g] = v2d{i < lanes ? peaks[i] : 0.0, i + 1 < lanes ? peaks[i + 1] : 0.0};
  }
  const v2d scale = {peakScale, peakScale};
  const v2i absMask = {INT64_MAX, INT64_MAX};
  for (int k = 0; k < n; ++k)
  {
    const v2d x = {input[k], input[k]};
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
    {
      const v2d y = b0[g] * x + b1[g] * x1[g] + b2[g] * x2[g] - a1[g] * y1[g] - a2[g] * y2[g];
      x2[g] = x1[g];
      x1[g] = x;
      y2[g] = y1[g];
      y1[g] = y;
      const v2d ax = (v2d)((v2i)y & absMask); // |y| as fabs: clears the sign bit only
      const v2d up = e[g] * rise[g] + riseC[g] * ax;
      const v2d down = e[g] * fall[g] + fallC[g] * ax;
      e[g] = ax > e[g] ? up : down;
      const v2d v = e[g] * scale;
      p[g] = p[g] < v ? v : p[g]; // std::max(p, v)
    }
  }
  for (int b = 0; b < lanes; ++b)
  {
    const int g = b / 2, l = b % 2;
    f[b].mX1 = x1[g][l], f[b].mX2 = x2[g][l], f[b].mY1 = y1[g][l], f[b].mY2 = y2[g][l];
    env[b].mEnvelope = e[g][l];
    peaks[b] = p[g][l];
  }
}
} // namespace

void FilterCascade(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                   double* ch0, double* ch1, int n)
{
  if (n <= 0)
    return;
  int j = 0;
  for (; j + kStagesPerPass <= numStages; j += kStagesPerPass)
    CascadePass<kStagesPerPass>(ch0Stages + j, ch1Stages + j, ch0, ch1, n);
  for (; j < numStages; ++j)
    CascadePass<1>(ch0Stages + j, ch1Stages + j, ch0, ch1, n);
}

void MeasureBands(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                  double peakScale, double* peaks)
{
  if (n <= 0)
    return;
  for (int b = 0; b < numBands; b += kBandsPerPass)
    MeasurePass<kBandsPerPass / 2>(filters + b, envelopes + b, std::min(kBandsPerPass, numBands - b), input, n,
                                   peakScale, peaks + b);
}
} // namespace eq_wavefront
