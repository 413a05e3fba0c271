#pragma once
// Runs two compressor models over their own buffers side by side. Each model is a serial chain (every sample
// waits for the previous sample's gain) through several library calls, so one model alone leaves the processor
// waiting; two independent chains in one loop, with the same library calls of both models next to each other,
// overlap those waits. Each model performs exactly the operations of its own loop, so the results are
// bit-identical to running them one after the other.
#include <cmath>

#include "DbConversions.h"
#include "ScopedFlushDenormals.h"
#include "SoftKneeGainComputer.h"

template <typename A, typename B>
void ProcessSideBySide(A& a, double* xa, B& b, double* xb, int n)
{
  ScopedFlushDenormals noDenormals;
  auto ka = a.LoadKernel();
  auto kb = b.LoadKernel();
  const SoftKneeGainComputer& ca = *ka.gc;
  const SoftKneeGainComputer& cb = *kb.gc;
  for (int i = 0; i < n; ++i)
  {
    const double da = ka.Detector(xa[i]);
    const double db = kb.Detector(xb[i]);
    const bool quietA = ca.IsQuiet(da), quietB = cb.IsQuiet(db);
    const double la = quietA ? 0.0 : tp_dsp::LinearToDb(da);
    const double lb = quietB ? 0.0 : tp_dsp::LinearToDb(db);
    const double va = quietA ? 1.0 : SoftKneeGainComputer::CurveToLinear(ca.CurveDb(da, la));
    const double vb = quietB ? 1.0 : SoftKneeGainComputer::CurveToLinear(cb.CurveDb(db, lb));
    const double ga = va == 1.0 ? 1.0 : std::pow(va, ka.exponent);
    const double gb = vb == 1.0 ? 1.0 : std::pow(vb, kb.exponent);
    xa[i] = ka.Output(xa[i], ga);
    xb[i] = kb.Output(xb[i], gb);
  }
  a.StoreKernel(ka);
  b.StoreKernel(kb);
}
