#include "EqWavefront.h"

#include "EqMeasureKernel.h"

#include <algorithm>
#include <atomic>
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
// Vectors of two bands per pass of the measurement, for the same reason.
constexpr int kMeasureVectors = 2;

std::atomic<int> gWidestLanes{8};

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

} // namespace

void FilterCascade(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                   double* ch0, double* ch1, int n)
{
  if (n <= 0)
    return;
  int j = 0;
  const int lanes = gWidestLanes.load(std::memory_order_relaxed);
  if (lanes >= 8)
    j = FilterCascadeWide512(ch0Stages, ch1Stages, numStages, ch0, ch1, n);
  if (lanes >= 4)
    j += FilterCascadeWide(ch0Stages + j, ch1Stages + j, numStages - j, ch0, ch1, n);
  for (; j + kStagesPerPass <= numStages; j += kStagesPerPass)
    CascadePass<kStagesPerPass>(ch0Stages + j, ch1Stages + j, ch0, ch1, n);
  for (; j < numStages; ++j)
    CascadePass<1>(ch0Stages + j, ch1Stages + j, ch0, ch1, n);
}

void SetWidePathAllowed(bool allowed) { SetWidestLanes(allowed ? 8 : 2); }
void SetWidestLanes(int lanes) { gWidestLanes.store(lanes, std::memory_order_relaxed); }

void MeasureBands(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                  double peakScale, double* peaks)
{
  if (n <= 0)
    return;
  const int lanes = gWidestLanes.load(std::memory_order_relaxed);
  if (lanes >= 8 && MeasureBandsWide512(filters, envelopes, numBands, input, n, peakScale, peaks))
    return;
  if (lanes >= 4 && MeasureBandsWide(filters, envelopes, numBands, input, n, peakScale, peaks))
    return;
  MeasureAllT<v2d, v2i, kMeasureVectors>(filters, envelopes, numBands, input, n, peakScale, peaks);
}
} // namespace eq_wavefront
