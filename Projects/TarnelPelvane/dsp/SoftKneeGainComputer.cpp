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

void SoftKneeGainComputer::SetPositiveThreshold(double dB) { SetThreshold(mPos, dB); }
void SoftKneeGainComputer::SetNegativeThreshold(double dB) { SetThreshold(mNeg, dB); }
void SoftKneeGainComputer::SetPositiveKnee(double widthDB) { SetKnee(mPos, widthDB); }
void SoftKneeGainComputer::SetNegativeKnee(double widthDB) { SetKnee(mNeg, widthDB); }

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
