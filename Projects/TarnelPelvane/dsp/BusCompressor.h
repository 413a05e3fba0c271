#pragma once
// Bus compressor model (the GLUE character): a smooth rectifier above the knee feeds one or two envelopes
// (auto release mixes a fast and a slow one) into the soft-knee curve. Mono, in place, double precision.
#include <algorithm>
#include <cmath>

#include "SoftKneeGainComputer.h"

class BusCompressor
{
public:
  // The per-sample step of Process with settings and state in locals, in two halves (detector, then output)
  // around the gain curve so that two models can run their curves side by side. Each sample runs the same
  // operations in the same order as Process; only steps whose result is provably the same value are skipped:
  // - the rectifier s * (a - b) with a, b in [0, 1] is at most |s|, so for |s| <= kneeStart the rectified value
  //   minus kneeStart is <= 0 and max(0, .) is +0 without the two exp calls;
  // - its logistic terms are exactly +1 and -1 (or -1 and +1) once |s| >= 0.4 (exp(-40) is far below half an
  //   ulp of 1);
  // - the curve's shortcuts (SoftKneeGainComputer), and a curve value of exactly 1 raised to any power is 1.
  struct Kernel
  {
    const SoftKneeGainComputer* gc;
    double exponent, detectorGain, kneeStart, thresholdLinear, attack1, release1, attack2, release2, mix;
    bool autoRelease;
    double sideChain, detectorValue, gain, env1, env2, minGain;

    double Detector(double x)
    {
      sideChain = x * gain;
      const double s = sideChain * detectorGain;
      double e;
      if (std::fabs(s) <= kneeStart)
      {
        e = 0.0;
      }
      else
      {
        double f;
        if (s >= 0.4)
          f = 1.0;
        else if (s <= -0.4)
          f = -1.0;
        else
          f = 1.0 / (1.0 + std::exp(-100.0 * s)) - 1.0 / (1.0 + std::exp(100.0 * s));
        e = s * f - kneeStart;
        e = std::max(0.0, e);
      }
      env1 = e > env1 ? env1 * attack1 + (1.0 - attack1) * e : env1 * release1 + (1.0 - release1) * e;
      env2 = e > env2 ? env2 * attack2 + (1.0 - attack2) * e : env2 * release2 + (1.0 - release2) * e;
      double l = env1;
      if (autoRelease)
        l = env1 * mix + env2 * (1.0 - mix);
      detectorValue = l + thresholdLinear;
      return detectorValue;
    }
    double Output(double x, double g)
    {
      gain = g;
      minGain = std::min(minGain, g);
      return x * g;
    }
    double Tick(double x)
    {
      const double c = gc->ComputeGainInline(Detector(x));
      return Output(x, c == 1.0 ? 1.0 : std::pow(c, exponent));
    }
  };
  Kernel LoadKernel() const;
  // Takes the state back, and starts over from a cleared state if it is no longer finite or out of its range.
  void StoreKernel(const Kernel& k);
  // Process through the kernel: the same output bits, faster.
  void ProcessFast(double* samples, int n);

  void SetRatioPreset(int preset);
  void SetAttack(double control);
  void SetAutoRelease(bool on);
  void SetSampleRate(int fs);
  void SetThreshold(double dB);
  void Process(double* samples, int n);
  double GetGain() const { return mCurrentGain; }
  // Clears the detector and the gain (a host's reset); the settings stay.
  void ClearState();
  void ResetMinGain() { mMinGain = 1.0; }
  double GetMinGainDb() const;

  double GetRatio() const { return mRatio; }
  int GetGainExponent() const { return mGainExponent; }
  double GetKneeWidth() const { return mKneeWidth; }
  double GetKneeStart() const { return mKneeStart; }
  double GetThresholdDb() const { return mThresholdDb; }
  double GetThresholdLinear() const { return mThresholdLinear; }
  double GetAttackTime() const { return mAttackTime; }
  double GetReleaseTime() const { return mReleaseTime; }
  bool IsAutoRelease() const { return mAutoRelease; }
  double GetMinGain() const { return mMinGain; }
  double GetEnvelope1() const { return mEnv1; }
  double GetEnvelope2() const { return mEnv2; }
  double GetAttack1() const { return mAttack1; }
  double GetRelease1() const { return mRelease1; }
  double GetAttack2() const { return mAttack2; }
  double GetRelease2() const { return mRelease2; }
  int GetSampleRate() const { return mSampleRate1; }
  const SoftKneeGainComputer& GetGainComputer() const { return mGainComputer; }

private:
  void ComputeAttack();
  void ClearIfOutOfRange();

  double mRatio = 1.0;
  double mAttackControl = 0.0;
  double mReleaseControl = 0.0;
  double mAttackTime = 0.8;
  double mReleaseTime = 50.0;
  double mEnvelopeMix = 0.5;
  int mGainExponent = 1;
  double mThresholdLinear = 0.0;
  double mThresholdDb = 0.0;
  double mDetectorGain = 1.0;
  double mSideChain = 0.0;
  double mDetectorValue = 0.0;
  double mCurrentGain = 1.0;
  double mKneeWidth = 0.0;
  double mKneeStart = 0.0;
  bool mAutoRelease = false;
  double mEnv1 = 0.0;
  double mEnv2 = 0.0;
  int mSampleRate1 = 0;
  int mSampleRate2 = 0;
  double mAttack1 = 0.0;
  double mRelease1 = 0.0;
  double mAttack2 = 0.0;
  double mRelease2 = 0.0;
  SoftKneeGainComputer mGainComputer;
  double mMinGain = 1.0;
};
