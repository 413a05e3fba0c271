#include "SoftKneeGainComputer.h"

#include <algorithm>
#include <cmath>

#include "DbConversions.h"

void SoftKneeGainComputer::SetRatio(double r)
{
  mRatio = r;
  mSlope = 1.0 - 1.0 / r;
}

void SoftKneeGainComputer::SetThreshold(Side& s, double dB)
{
  s.threshold = dB;
  s.kneeLow = dB - s.width / 2.0;
  s.kneeHigh = dB + s.width / 2.0;
}

void SoftKneeGainComputer::SetKnee(Side& s, double widthDB)
{
  s.width = widthDB;
  s.kneeLow = s.threshold - widthDB / 2.0;
  s.kneeHigh = s.threshold + widthDB / 2.0;
}

void SoftKneeGainComputer::SetPositiveThreshold(double dB)
{
  SetThreshold(mPos, dB);
  UpdateQuietBound();
}
void SoftKneeGainComputer::SetNegativeThreshold(double dB) { SetThreshold(mNeg, dB); }
void SoftKneeGainComputer::SetPositiveKnee(double widthDB)
{
  SetKnee(mPos, widthDB);
  UpdateQuietBound();
}
void SoftKneeGainComputer::SetNegativeKnee(double widthDB) { SetKnee(mNeg, widthDB); }

void SoftKneeGainComputer::UpdateQuietBound()
{
  // The curve is 0 dB at any level L <= m: outside the knee (L <= kneeLow) and not above the threshold.
  const double m = mPos.width > 0.0 ? std::min(mPos.kneeLow, mPos.threshold) : mPos.threshold;
  // A relative margin of 1e-7 is 8.7e-7 dB, millions of times the error of log10, exp and the products here.
  // The level floor of -180 dB must lie below m, or a tiny detector value would read as -180 dB > m.
  if (std::isfinite(m) && m > -170.0 && m < 170.0)
    mQuietBound = tp_dsp::DbToLinear(m) * (1.0 - 1e-7);
  else
    mQuietBound = -1.0;
}

double SoftKneeGainComputer::ComputeGain(double x) const
{
  const Side& s = x < 0.0 ? mNeg : mPos;
  const double L = tp_dsp::LinearToDb(x);
  double g = 0.0;
  if (s.width > 0.0 && s.kneeLow < L && L < s.kneeHigh)
  {
    const double d = L - s.kneeLow;
    g = -(d * d) / (2.0 * s.width) * mSlope;
  }
  else if (L > s.threshold)
  {
    g = std::min(0.0, (s.threshold - L) * mSlope);
  }
  return tp_dsp::DbToLinear(g);
}
