#pragma once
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

  Side mPos;
  Side mNeg;
  double mRatio = 1.0;
  double mSlope = 1.0;
};
