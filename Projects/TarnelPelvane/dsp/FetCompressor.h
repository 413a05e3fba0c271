#pragma once
// FET-style feedback compressor (the FAT character): two averaged detectors drive a steep soft-knee curve whose
// gain is raised to a mode-dependent power. Mono, in place, double precision.
#include <cmath>

#include "SoftKneeGainComputer.h"

class FetCompressor
{
public:
  // The per-sample step of Process with settings and state in locals, in two halves (detector, then output)
  // around the gain curve so that two models can run their curves side by side: the same operations in the same
  // order, except for the curve's shortcuts (SoftKneeGainComputer) and that a curve value of exactly 1 raised
  // to any power is 1.
  struct Kernel
  {
    const SoftKneeGainComputer* gc;
    double exponent, inputGain, outputGain, detectorGain, attack1, release1, attack2, release2;
    double sideChain, detectorValue, gain, env1, env2;

    double Detector(double x)
    {
      const double s = inputGain * x;
      sideChain = s * gain;
      const double a = std::fabs(sideChain * detectorGain);
      env1 = a > env1 ? env1 * attack1 + (1.0 - attack1) * a : env1 * release1 + (1.0 - release1) * a;
      env2 = a > env2 ? env2 * attack2 + (1.0 - attack2) * a : env2 * release2 + (1.0 - release2) * a;
      detectorValue = 0.5 * env1 + 0.5 * env2;
      return detectorValue;
    }
    double Output(double x, double g)
    {
      gain = g;
      return g * (inputGain * x) * outputGain;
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

  void SetInputGain(double g) { mInputGain = g; }
  void SetOutputGain(double g) { mOutputGain = g; }
  void SetRatioMode(int mode);
  void SetAttack(double control);
  void SetRelease(double control);
  // Stores the rate only: the coefficients keep the rate they were computed with.
  void SetSampleRate(int fs);
  void Process(double* samples, int n);
  double GetGain() const { return mCurrentGain; }
  // Clears the detector and the gain (a host's reset); the settings stay.
  void ClearState();

  double GetInputGain() const { return mInputGain; }
  double GetOutputGain() const { return mOutputGain; }
  int GetRatioMode() const { return mRatioMode; }
  double GetAttackTime() const { return mAttackTime; }
  double GetReleaseTime() const { return mReleaseTime; }
  int GetGainExponent() const { return mGainExponent; }
  double GetDetectorGain() const { return mDetectorGain; }
  double GetDetectorValue() const { return mDetectorValue; }
  double GetEnvelope1() const { return mEnv1; }
  double GetEnvelope2() const { return mEnv2; }
  double GetAttack1() const { return mAttack1; }
  double GetRelease1() const { return mRelease1; }
  double GetAttack2() const { return mAttack2; }
  double GetRelease2() const { return mRelease2; }
  int GetSampleRate() const { return mSampleRate1; }
  const SoftKneeGainComputer& GetGainComputer() const { return mGainComputer; }

private:
  void ClearIfOutOfRange();

  double mInputGain = 1.0;
  double mOutputGain = 1.0;
  int mRatioMode = 0;
  double mAttackTime = 0.8;
  double mReleaseTime = 50.0;
  int mGainExponent = 1;
  SoftKneeGainComputer mGainComputer;
  double mDetectorGain = 1.0;
  double mSideChain = 0.0;
  double mDetectorValue = 0.0;
  double mCurrentGain = 1.0;
  double mEnv1 = 0.0;
  double mEnv2 = 0.0;
  int mSampleRate1 = 0;
  int mSampleRate2 = 0;
  double mAttack1 = 0.0;
  double mRelease1 = 0.0;
  double mAttack2 = 0.0;
  double mRelease2 = 0.0;
};
