#pragma once
// The equaliser's side-by-side measurement loop, written once for any vector width. Included by the baseline
// source and by a source built for a wider instruction set; everything here has internal linkage so the two
// builds never mix.
#include <cstdint>
#include <cstring>

#include "BandEnvelope.h"
#include "RbjBiquad.h"

namespace
{
// G vectors of L bands each run band-pass filter, envelope and peak over the same input. Element-wise vector
// operations are the same IEEE operations as the scalar loop (no contraction into fused multiply-adds), so
// each lane rounds exactly like its band's scalar code. With `OneCoeff` the rise and fall coefficients are equal
// in every lane, so both branches of the envelope compute the same value and only one is evaluated.
template <typename V, typename VI, int G, bool OneCoeff>
void MeasurePassT(RBJ::BandPass* f, BandEnvelope* env, int lanes, const double* input, int n, double peakScale,
                  double* peaks)
{
  constexpr int L = sizeof(V) / sizeof(double);
  constexpr int W = G * L;
  double c[15][W];
  std::memset(c, 0, sizeof c); // unused lanes run an all-zero filter and are never written back
  for (int b = 0; b < lanes; ++b)
  {
    c[0][b] = f[b].mB0, c[1][b] = f[b].mB1, c[2][b] = f[b].mB2, c[3][b] = f[b].mA1, c[4][b] = f[b].mA2;
    c[5][b] = f[b].mX1, c[6][b] = f[b].mX2, c[7][b] = f[b].mY1, c[8][b] = f[b].mY2;
    c[9][b] = env[b].mEnvelope, c[10][b] = env[b].mRise, c[11][b] = 1.0 - env[b].mRise;
    c[12][b] = env[b].mFall, c[13][b] = 1.0 - env[b].mFall, c[14][b] = peaks[b];
  }
  V v[15][G];
  for (int r = 0; r < 15; ++r)
    for (int g = 0; g < G; ++g)
      std::memcpy(&v[r][g], &c[r][g * L], sizeof(V));
  V b0[G], b1[G], b2[G], a1[G], a2[G], x1[G], x2[G], y1[G], y2[G], e[G], rise[G], riseC[G], fall[G], fallC[G], p[G];
  for (int g = 0; g < G; ++g)
  {
    b0[g] = v[0][g], b1[g] = v[1][g], b2[g] = v[2][g], a1[g] = v[3][g], a2[g] = v[4][g];
    x1[g] = v[5][g], x2[g] = v[6][g], y1[g] = v[7][g], y2[g] = v[8][g];
    e[g] = v[9][g], rise[g] = v[10][g], riseC[g] = v[11][g], fall[g] = v[12][g], fallC[g] = v[13][g];
    p[g] = v[14][g];
  }
  V scale = {}, x = {};
  VI absMask = {};
  for (int l = 0; l < L; ++l)
  {
    scale[l] = peakScale;
    absMask[l] = INT64_MAX;
  }
  for (int k = 0; k < n; ++k)
  {
    for (int l = 0; l < L; ++l)
      x[l] = input[k];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
    {
      const V y = b0[g] * x + b1[g] * x1[g] + b2[g] * x2[g] - a1[g] * y1[g] - a2[g] * y2[g];
      x2[g] = x1[g];
      x1[g] = x;
      y2[g] = y1[g];
      y1[g] = y;
      const V ax = (V)((VI)y & absMask); // |y| as fabs: clears the sign bit only
      if (OneCoeff)
      {
        e[g] = e[g] * rise[g] + riseC[g] * ax;
      }
      else
      {
        const V up = e[g] * rise[g] + riseC[g] * ax;
        const V down = e[g] * fall[g] + fallC[g] * ax;
        e[g] = ax > e[g] ? up : down;
      }
      const V s = e[g] * scale;
      p[g] = p[g] < s ? s : p[g]; // std::max(p, s)
    }
  }
  for (int g = 0; g < G; ++g)
  {
    std::memcpy(&c[5][g * L], &x1[g], sizeof(V));
    std::memcpy(&c[6][g * L], &x2[g], sizeof(V));
    std::memcpy(&c[7][g * L], &y1[g], sizeof(V));
    std::memcpy(&c[8][g * L], &y2[g], sizeof(V));
    std::memcpy(&c[9][g * L], &e[g], sizeof(V));
    std::memcpy(&c[14][g * L], &p[g], sizeof(V));
  }
  for (int b = 0; b < lanes; ++b)
  {
    f[b].mX1 = c[5][b], f[b].mX2 = c[6][b], f[b].mY1 = c[7][b], f[b].mY2 = c[8][b];
    env[b].mEnvelope = c[9][b];
    peaks[b] = c[14][b];
  }
}

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs all bands in passes of G vectors.
template <typename V, typename VI, int G>
void MeasureAllT(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                 double peakScale, double* peaks)
{
  constexpr int perPass = G * static_cast<int>(sizeof(V) / sizeof(double));
  bool oneCoeff = true;
  for (int b = 0; b < numBands; ++b)
    oneCoeff = oneCoeff && SameBits(envelopes[b].mRise, envelopes[b].mFall);
  for (int b = 0; b < numBands; b += perPass)
  {
    const int lanes = numBands - b < perPass ? numBands - b : perPass;
    if (oneCoeff)
      MeasurePassT<V, VI, G, true>(filters + b, envelopes + b, lanes, input, n, peakScale, peaks + b);
    else
      MeasurePassT<V, VI, G, false>(filters + b, envelopes + b, lanes, input, n, peakScale, peaks + b);
  }
}
} // namespace
