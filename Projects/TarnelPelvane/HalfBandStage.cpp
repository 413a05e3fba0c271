/*
 * Runs the half-band stages' all-pass lanes over blocks of samples. The constructor deals the
 * coefficients alternately to the two lanes. ProcessBlock and ProcessPair pick a kernel whose
 * section counts are template arguments for the four table sizes, copy the lane states into
 * locals, run the block and write the states back, so consecutive blocks continue one filter.
 * Other counts take a generic loop over the lanes' own arrays. Up kernels send each input through
 * both lanes and interleave the two results; down kernels feed odd inputs to lane 0 and even
 * inputs to lane 1, then average the two.
 */
#include "HalfBandStage.h"

#include <algorithm>
#include <iterator>

#include "dsp/SignalLimits.h"

// Each table's length is one of the counts the dispatch switches below recognise (12, 4, 3, 2);
// any other length would take the generic loop.
const double HalfBandCoefficients::k12[12] = {
    0.036681502163648017, 0.13654762463195794, 0.27463175937945444, 0.4231386174365671,
    0.5610986978791953,   0.6775400499741618,  0.769741833863227,   0.8398896248496389,
    0.892260818003879,    0.9315419599631839,  0.9620945483780842,  0.9878163707328959};
const double HalfBandCoefficients::k4[4] = {0.04189399199765617, 0.168903482439952, 0.39056077292116603,
                                            0.7438957482684793};
const double HalfBandCoefficients::k3[3] = {0.05574868081130205, 0.24305119574153072, 0.646699131192682};
const double HalfBandCoefficients::k2[2] = {0.10717745346023573, 0.5309143535450456};

// The count is clamped to 0..12 so neither lane overruns its six slots, and coeffs must hold at
// least that many values. For example, count 3 gives lane 0 c0 and c2 (n = 2) and lane 1 c1 (n =
// 1), which matches UpKernel<2, 1>.
HalfBandStage::HalfBandStage(const double* coeffs, int count) {
  mCount = std::clamp(count, 0, 2 * kMaxSectionsPerLane);
  for (int i = 0; i < mCount; ++i) {
    Lane& lane = (i % 2 == 0) ? mLane0 : mLane1;
    lane.c[lane.n++] = coeffs[i];
  }
}

void HalfBandStage::Clear() {
  for (Lane* lane : {&mLane0, &mLane1}) {
    std::fill(lane->x1, lane->x1 + kMaxSectionsPerLane, 0.0);
    std::fill(lane->y1, lane->y1 + kMaxSectionsPerLane, 0.0);
  }
}

// All six slots of each lane are checked, unused ones included; those stay zero because only Clear
// and the first n sections ever write them. One bad value anywhere clears both lanes.
void HalfBandStage::ClearIfOutOfRange() {
  for (const Lane* lane : {&mLane0, &mLane1}) {
    for (int k = 0; k < kMaxSectionsPerLane; ++k) {
      if (!tp_dsp::InRange(lane->x1[k]) || !tp_dsp::InRange(lane->y1[k])) {
        Clear();
        return;
      }
    }
  }
}

namespace {

// The section count is a template argument so that each lane's states stay in registers and the two lanes,
// which do not depend on each other, interleave in the pipeline.
template <int N>
struct LaneState {
  // With N = 0 these would be zero-length arrays, so such a state keeps one unused slot.
  double c[N > 0 ? N : 1];
  double x1[N > 0 ? N : 1];
  double y1[N > 0 ? N : 1];
};

template <int N, typename Lane>
inline void Load(LaneState<N>& s, const Lane& lane) {
  for (int k = 0; k < N; ++k) {
    s.c[k] = lane.c[k];
    s.x1[k] = lane.x1[k];
    s.y1[k] = lane.y1[k];
  }
}

// Only x1 and y1 are written back; nothing here changes the coefficients after construction.
template <int N, typename Lane>
inline void Store(const LaneState<N>& s, Lane& lane) {
  for (int k = 0; k < N; ++k) {
    lane.x1[k] = s.x1[k];
    lane.y1[k] = s.y1[k];
  }
}

// Runs one first-order all-pass section per k, each output feeding the next: y = x1 + c*(x - y1),
// then x1 and y1 take that section's input and output. With c = 0.5 and zero state, input 1 gives
// 0.5; then input 0 gives 1 + 0.5*(0 - 0.5) = 0.75.
template <int N>
inline double Run(LaneState<N>& s, double x) {
  for (int k = 0; k < N; ++k) {
    const double y = s.x1[k] + s.c[k] * (x - s.y1[k]);
    s.x1[k] = x;
    s.y1[k] = y;
    x = y;
  }
  return x;
}

// Each host sample goes through both lanes. Lane 0's result becomes out[2i] and lane 1's becomes
// out[2i + 1], so out must hold 2n samples.
template <int A, int B, typename Lane>
void UpKernel(Lane& l0, Lane& l1, double* out, const double* in, int n) {
  LaneState<A> a;
  LaneState<B> b;
  Load(a, l0);
  Load(b, l1);
  for (int i = 0; i < n; ++i) {
    const double s = in[i];
    const double r0 = Run(a, s);
    const double r1 = Run(b, s);
    out[2 * i] = r0;
    out[2 * i + 1] = r1;
  }
  Store(a, l0);
  Store(b, l1);
}

// The pair in[2i] and in[2i + 1] is read before out[i] is written, and i never exceeds 2i, so
// working in place (out == in) never overwrites an unread input. Lane 0 filters the odd sample,
// lane 1 the even one, and the output is their mean.
template <int A, int B, typename Lane>
void DownKernel(Lane& l0, Lane& l1, double* out, const double* in, int n) {
  LaneState<A> a;
  LaneState<B> b;
  Load(a, l0);
  Load(b, l1);
  for (int i = 0; i < n; ++i) {
    const double e = in[2 * i];
    const double o = in[2 * i + 1];
    const double r0 = Run(a, o);
    const double r1 = Run(b, e);
    out[i] = (r0 + r1) * 0.5;
  }
  Store(a, l0);
  Store(b, l1);
}

// Any section counts outside the four tables fall back to a loop over the lanes' own arrays.
template <typename Lane>
double RunGeneric(Lane& lane, double x) {
  for (int k = 0; k < lane.n; ++k) {
    const double y = lane.x1[k] + lane.c[k] * (x - lane.y1[k]);
    lane.x1[k] = x;
    lane.y1[k] = y;
    x = y;
  }
  return x;
}

// Two channels side by side: lane 0 of every vector is channel a, lane 1 channel b.
typedef double v2d __attribute__((vector_size(16)));

template <int N>
struct PairState {
  v2d c[N > 0 ? N : 1];
  v2d x1[N > 0 ? N : 1];
  v2d y1[N > 0 ? N : 1];
};

template <int N, typename Lane>
inline void LoadPair(PairState<N>& s, const Lane& a, const Lane& b) {
  for (int k = 0; k < N; ++k) {
    s.c[k] = v2d{a.c[k], b.c[k]};
    s.x1[k] = v2d{a.x1[k], b.x1[k]};
    s.y1[k] = v2d{a.y1[k], b.y1[k]};
  }
}

template <int N, typename Lane>
inline void StorePair(const PairState<N>& s, Lane& a, Lane& b) {
  for (int k = 0; k < N; ++k) {
    a.x1[k] = s.x1[k][0];
    b.x1[k] = s.x1[k][1];
    a.y1[k] = s.y1[k][0];
    b.y1[k] = s.y1[k][1];
  }
}

// Uses the same expression as Run, but with element-wise vector arithmetic. Each element repeats
// the scalar steps for its own channel, and both channels advance in one pass.
template <int N>
inline v2d RunPair(PairState<N>& s, v2d x) {
  for (int k = 0; k < N; ++k) {
    const v2d y = s.x1[k] + s.c[k] * (x - s.y1[k]);
    s.x1[k] = x;
    s.y1[k] = y;
    x = y;
  }
  return x;
}

// Channel a's lanes go in element 0 and channel b's in element 1. Both stages must share one
// section split A, B, which ProcessPair ensures by comparing the coefficient counts.
template <int A, int B, typename Lane>
void UpPairKernel(Lane& a0, Lane& a1, Lane& b0, Lane& b1, double* outA, const double* inA, double* outB,
                  const double* inB, int n) {
  PairState<A> l0;
  PairState<B> l1;
  LoadPair(l0, a0, b0);
  LoadPair(l1, a1, b1);
  for (int i = 0; i < n; ++i) {
    const v2d s = {inA[i], inB[i]};
    const v2d r0 = RunPair(l0, s);
    const v2d r1 = RunPair(l1, s);
    outA[2 * i] = r0[0];
    outA[2 * i + 1] = r1[0];
    outB[2 * i] = r0[1];
    outB[2 * i + 1] = r1[1];
  }
  StorePair(l0, a0, b0);
  StorePair(l1, a1, b1);
}

template <int A, int B, typename Lane>
void DownPairKernel(Lane& a0, Lane& a1, Lane& b0, Lane& b1, double* outA, const double* inA, double* outB,
                    const double* inB, int n) {
  PairState<A> l0;
  PairState<B> l1;
  LoadPair(l0, a0, b0);
  LoadPair(l1, a1, b1);
  const v2d half = {0.5, 0.5};
  for (int i = 0; i < n; ++i) {
    const v2d e = {inA[2 * i], inB[2 * i]};
    const v2d o = {inA[2 * i + 1], inB[2 * i + 1]};
    const v2d r0 = RunPair(l0, o);
    const v2d r1 = RunPair(l1, e);
    const v2d y = (r0 + r1) * half;
    outA[i] = y[0];
    outB[i] = y[1];
  }
  StorePair(l0, a0, b0);
  StorePair(l1, a1, b1);
}

}  // namespace

// Stages whose counts differ, or match but are not one of the four table sizes, are processed one
// after the other through ProcessBlock.
void HalfBandUpStage::ProcessPair(HalfBandUpStage& a, double* outA, const double* inA, HalfBandUpStage& b,
                                  double* outB, const double* inB, int n) {
  if (n < 1) return;
  if (a.mCount == b.mCount) {
    switch (a.mCount) {
      case 12: UpPairKernel<6, 6>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      case 4: UpPairKernel<2, 2>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      case 3: UpPairKernel<2, 1>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      case 2: UpPairKernel<1, 1>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      default: break;
    }
  }
  a.ProcessBlock(outA, inA, n);
  b.ProcessBlock(outB, inB, n);
}

void HalfBandDownStage::ProcessPair(HalfBandDownStage& a, double* outA, const double* inA, HalfBandDownStage& b,
                                    double* outB, const double* inB, int n) {
  if (n < 1) return;
  if (a.mCount == b.mCount) {
    switch (a.mCount) {
      case 12: DownPairKernel<6, 6>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      case 4: DownPairKernel<2, 2>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      case 3: DownPairKernel<2, 1>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      case 2: DownPairKernel<1, 1>(a.mLane0, a.mLane1, b.mLane0, b.mLane1, outA, inA, outB, inB, n); return;
      default: break;
    }
  }
  a.ProcessBlock(outA, inA, n);
  b.ProcessBlock(outB, inB, n);
}

// Counts other than 12, 4, 3 and 2 take the generic loop. With count 0 both lanes are empty, so
// out[2i] and out[2i + 1] both equal in[i].
void HalfBandUpStage::ProcessBlock(double* out, const double* in, int n) {
  if (n < 1) return;
  switch (mCount) {
    case 12: UpKernel<6, 6>(mLane0, mLane1, out, in, n); return;
    case 4: UpKernel<2, 2>(mLane0, mLane1, out, in, n); return;
    case 3: UpKernel<2, 1>(mLane0, mLane1, out, in, n); return;
    case 2: UpKernel<1, 1>(mLane0, mLane1, out, in, n); return;
    default:
      for (int i = 0; i < n; ++i) {
        const double s = in[i];
        const double r0 = RunGeneric(mLane0, s);
        const double r1 = RunGeneric(mLane1, s);
        out[2 * i] = r0;
        out[2 * i + 1] = r1;
      }
  }
}

// As in the up case, count 0 passes samples through, so out[i] is the mean of in[2i] and in[2i +
// 1].
void HalfBandDownStage::ProcessBlock(double* out, const double* in, int n) {
  if (n < 1) return;
  switch (mCount) {
    case 12: DownKernel<6, 6>(mLane0, mLane1, out, in, n); return;
    case 4: DownKernel<2, 2>(mLane0, mLane1, out, in, n); return;
    case 3: DownKernel<2, 1>(mLane0, mLane1, out, in, n); return;
    case 2: DownKernel<1, 1>(mLane0, mLane1, out, in, n); return;
    default:
      for (int i = 0; i < n; ++i) {
        const double e = in[2 * i];
        const double o = in[2 * i + 1];
        const double r0 = RunGeneric(mLane0, o);
        const double r1 = RunGeneric(mLane1, e);
        out[i] = (r0 + r1) * 0.5;
      }
  }
}
