#pragma once
#include <algorithm>

#include "DbConversions.h"
// Static compression curve with a quadratic soft knee, shared by both compressor models. Detector values below
// zero use their own threshold and knee; the models only ever feed non-negative values.

class SoftKneeGainComputer
{
public:
  void SetRatio(double r);
  void SetPositiveThreshold(double dB);
  void SetNegativeThreshold(double dB);
  void SetPositiveKnee(double widthDB);
  void SetNegativeKnee(double widthDB);

  // Linear gain for detector value x.
  double ComputeGain(double x) const;

  // The pieces of ComputeGain for the models' fast loops, which give the same value with less work where that is
  // provable. A detector value from 0 up to QuietBound() is at a level below the knee and the threshold by a
  // margin far above the rounding of log10, so its curve value is exactly 0 dB without computing the level
  // (-1 when the settings leave no such margin, for instance a threshold near the level floor).
  double QuietBound() const { return mQuietBound; }
  bool IsQuiet(double x) const { return x >= 0.0 && x <= mQuietBound; }
  // The curve in dB for detector value x at level L = LinearToDb(x).
  double CurveDb(double x, double L) const
  {
    const Side& s = x < 0.0 ? mNeg : mPos;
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
    return g;
  }
  // exp(0) and exp(-0) are 1 exactly.
  static double CurveToLinear(double g) { return g == 0.0 ? 1.0 : tp_dsp::DbToLinear(g); }
  // ComputeGain(x) with those shortcuts.
  double ComputeGainInline(double x) const
  {
    if (IsQuiet(x))
      return 1.0;
    return CurveToLinear(CurveDb(x, tp_dsp::LinearToDb(x)));
  }

  double GetRatio() const { return mRatio; }
  double GetSlope() const { return mSlope; }
  double GetPositiveThreshold() const { return mPos.threshold; }
  double GetNegativeThreshold() const { return mNeg.threshold; }
  double GetPositiveKneeLow() const { return mPos.kneeLow; }
  double GetPositiveKneeHigh() const { return mPos.kneeHigh; }
  double GetPositiveKneeWidth() const { return mPos.width; }
  double GetNegativeKneeWidth() const { return mNeg.width; }

private:
  struct Side
  {
    double threshold = 0.0;
    double kneeLow = -3.0;
    double kneeHigh = 3.0;
    double width = 6.0;
  };
  static void SetThreshold(Side& s, double dB);
  static void SetKnee(Side& s, double widthDB);
  void UpdateQuietBound();

  Side mPos;
  Side mNeg;
  double mRatio = 1.0;
  double mSlope = 1.0;
  double mQuietBound = -1.0;
};
