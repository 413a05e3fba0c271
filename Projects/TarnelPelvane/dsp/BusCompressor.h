#pragma once
// Bus compressor model (the GLUE character): a smooth rectifier above the knee feeds one or two envelopes
// (auto release mixes a fast and a slow one) into the soft-knee curve. Mono, in place, double precision.
#include "SoftKneeGainComputer.h"

class BusCompressor
{
public:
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
