#include "EqWavefront.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace eq_wavefront
{
namespace
{
// Plain vector types: element-wise operations are the same IEEE operations as the scalar code, and the build
// forbids contraction into fused multiply-adds, so every lane rounds exactly like the scalar filter.
typedef double v2d __attribute__((vector_size(16)));
typedef int64_t v2i __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef int64_t v4i __attribute__((vector_size(32)));

constexpr int kMaxStages = 64;

struct alignas(16) Stage
{
  v2d b0, b1, b2, a1, a2, x1, x2, y1, y2;

  inline v2d Tick(v2d x)
  {
    const v2d y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};
} // namespace

void FilterCascade(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                   double* ch0, double* ch1, int n)
{
  if (numStages <= 0 || n <= 0)
    return;
  const int G = std::min(numStages, kMaxStages);
  Stage st[kMaxStages];
  v2d carry[kMaxStages];
  for (int j = 0; j < G; ++j)
  {
    const RBJ::BiquadFilter& l = *ch0Stages[j];
    const RBJ::BiquadFilter& r = *ch1Stages[j];
    st[j] = Stage{{l.mB0, r.mB0}, {l.mB1, r.mB1}, {l.mB2, r.mB2}, {l.mA1, r.mA1}, {l.mA2, r.mA2},
                  {l.mX1, r.mX1}, {l.mX2, r.mX2}, {l.mY1, r.mY1}, {l.mY2, r.mY2}};
    carry[j] = v2d{0.0, 0.0};
  }

  // Step t runs stage j on sample t - j, taking as input what stage j - 1 produced in step t - 1. Stages are
  // visited from the last to the first so that carry[j - 1] still holds the previous step's output.
  auto guardedStep = [&](int t) {
    for (int j = G - 1; j >= 0; --j)
    {
      const int s = t - j;
      if (s < 0 || s >= n)
        continue;
      const v2d in = j == 0 ? v2d{ch0[s], ch1[s]} : carry[j - 1];
      const v2d y = st[j].Tick(in);
      carry[j] = y;
      if (j == G - 1)
      {
        ch0[s] = y[0];
        ch1[s] = y[1];
      }
    }
  };

  const int total = n + G - 1;
  const int fullStart = G - 1; // from here every stage has a sample
  const int fullEnd = n;       // up to here
  int t = 0;
  for (; t < std::min(fullStart, total); ++t)
    guardedStep(t);
  for (; t < fullEnd; ++t)
  {
    for (int j = G - 1; j >= 1; --j)
      carry[j] = st[j].Tick(carry[j - 1]);
    carry[0] = st[0].Tick(v2d{ch0[t], ch1[t]});
    const v2d out = carry[G - 1];
    ch0[t - (G - 1)] = out[0];
    ch1[t - (G - 1)] = out[1];
  }
  for (; t < total; ++t)
    guardedStep(t);

  for (int j = 0; j < G; ++j)
  {
    RBJ::BiquadFilter& l = *ch0Stages[j];
    RBJ::BiquadFilter& r = *ch1Stages[j];
    l.mX1 = st[j].x1[0], r.mX1 = st[j].x1[1];
    l.mX2 = st[j].x2[0], r.mX2 = st[j].x2[1];
    l.mY1 = st[j].y1[0], r.mY1 = st[j].y1[1];
    l.mY2 = st[j].y2[0], r.mY2 = st[j].y2[1];
  }
}

void MeasureBands(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                  double peakScale, double* peaks)
{
  constexpr int W = 4;
  if (n <= 0)
    return;
  for (int g0 = 0; g0 < numBands; g0 += W)
  {
    const int lanes = std::min(W, numBands - g0);
    // Unused lanes run an all-zero filter and are never written back.
    alignas(32) double c[9][W] = {};
    alignas(32) double env[5][W] = {};
    alignas(32) double pk[W] = {};
    for (int l = 0; l < lanes; ++l)
    {
      const RBJ::BandPass& f = filters[g0 + l];
      const BandEnvelope& e = envelopes[g0 + l];
      c[0][l] = f.mB0, c[1][l] = f.mB1, c[2][l] = f.mB2, c[3][l] = f.mA1, c[4][l] = f.mA2;
      c[5][l] = f.mX1, c[6][l] = f.mX2, c[7][l] = f.mY1, c[8][l] = f.mY2;
      env[0][l] = e.mEnvelope, env[1][l] = e.mRise, env[2][l] = 1.0 - e.mRise, env[3][l] = e.mFall;
      env[4][l] = 1.0 - e.mFall;
      pk[l] = peaks[g0 + l];
    }
    v4d b0, b1, b2, a1, a2, x1, x2, y1, y2, e, rise, riseC, fall, fallC, p;
    std::memcpy(&b0, c[0], sizeof(v4d));
    std::memcpy(&b1, c[1], sizeof(v4d));
    std::memcpy(&b2, c[2], sizeof(v4d));
    std::memcpy(&a1, c[3], sizeof(v4d));
    std::memcpy(&a2, c[4], sizeof(v4d));
    std::memcpy(&x1, c[5], sizeof(v4d));
    std::memcpy(&x2, c[6], sizeof(v4d));
    std::memcpy(&y1, c[7], sizeof(v4d));
    std::memcpy(&y2, c[8], sizeof(v4d));
    std::memcpy(&e, env[0], sizeof(v4d));
    std::memcpy(&rise, env[1], sizeof(v4d));
    std::memcpy(&riseC, env[2], sizeof(v4d));
    std::memcpy(&fall, env[3], sizeof(v4d));
    std::memcpy(&fallC, env[4], sizeof(v4d));
    std::memcpy(&p, pk, sizeof(v4d));
    const v4d scale = {peakScale, peakScale, peakScale, peakScale};
    const v4i absMask = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    for (int k = 0; k < n; ++k)
    {
      const v4d x = {input[k], input[k], input[k], input[k]};
      const v4d y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      const v4d ax = (v4d)((v4i)y & absMask); // |y|, as fabs: clears the sign bit only
      const v4d up = e * rise + riseC * ax;
      const v4d down = e * fall + fallC * ax;
      e = ax > e ? up : down;
      const v4d v = e * scale;
      p = p < v ? v : p;
    }
    std::memcpy(c[5], &x1, sizeof(v4d));
    std::memcpy(c[6], &x2, sizeof(v4d));
    std::memcpy(c[7], &y1, sizeof(v4d));
    std::memcpy(c[8], &y2, sizeof(v4d));
    std::memcpy(env[0], &e, sizeof(v4d));
    std::memcpy(pk, &p, sizeof(v4d));
    for (int l = 0; l < lanes; ++l)
    {
      RBJ::BandPass& f = filters[g0 + l];
      f.mX1 = c[5][l], f.mX2 = c[6][l], f.mY1 = c[7][l], f.mY2 = c[8][l];
      envelopes[g0 + l].mEnvelope = env[0][l];
      peaks[g0 + l] = pk[l];
    }
  }
}
} // namespace eq_wavefront
