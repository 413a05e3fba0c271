/*
 * Mono bus compressor. Setters turn control values into one-pole coefficients and knee and
 * threshold levels. Process works sample by sample: the detector sees the input times the previous
 * sample's gain, and with auto release a fast and a slow envelope are mixed. The soft-knee curve's
 * gain is raised to the preset exponent and applied. After each block, out-of-range state is
 * cleared. ProcessFast runs the same steps on a Kernel copy that StoreKernel writes back.
 */
#include "BusCompressor.h"

#include <algorithm>
#include <cmath>

#include "DbConversions.h"
#include "ScopedFlushDenormals.h"
#include "SignalLimits.h"

namespace
{
// Example: at 48000 Hz, 1 ms gives exp(-1/48) ≈ 0.9794. With fs of 0 the exponent is minus
// infinity and the coefficient is 0, so an envelope follows its input at once.
double TimeCoefficient(double seconds, int fs) { return std::exp(-1.0 / (fs * seconds)); }

struct BusPreset
{
  double ratio;
  int gainExponent;
  double kneeWidth;
};

constexpr BusPreset kBusPresets[3] = {
  {1.8, 2, 8.0},
  {3.4, 4, 1.4},
  {9.5, 11, 1.6},
};
} // namespace

void BusCompressor::SetSampleRate(int fs)
{
  mSampleRate1 = fs;
  mSampleRate2 = fs;
  // Recomputes every coefficient for the new rate through the attack and release paths.
  SetAutoRelease(mAutoRelease);
}

void BusCompressor::ComputeAttack()
{
  // Example: a control of 0 gives 0.3854 ms and a control of 1 gives 127.3854 ms.
  mAttackTime = 127.0 * mAttackControl + 0.3854;
  mAttack1 = TimeCoefficient(mAttackTime / 1000.0, mSampleRate1);
  if (mAutoRelease)
    mAttack2 = TimeCoefficient((11000.0 * mAttackControl + 5.576) / 1000.0, mSampleRate2);
}

void BusCompressor::SetAttack(double control)
{
  mAttackControl = control;
  ComputeAttack();
}

void BusCompressor::SetAutoRelease(bool on)
{
  mAutoRelease = on;
  ComputeAttack();
  mReleaseTime = 564.0 * mReleaseControl + 84.6;
  mRelease1 = TimeCoefficient(mReleaseTime / 1000.0, mSampleRate1);
  if (on)
  {
    // Auto release replaces the manual release with fixed 2.8 s and 6.2 s time constants, while
    // mReleaseTime still reports the manual value.
    mRelease1 = TimeCoefficient(2.8, mSampleRate1);
    mRelease2 = TimeCoefficient(6.2, mSampleRate2);
  }
}

void BusCompressor::SetRatioPreset(int preset)
{
  // Presets outside 0..2 are ignored and leave the settings unchanged.
  if (preset < 0 || preset > 2)
    return;
  const BusPreset& p = kBusPresets[preset];
  mRatio = p.ratio;
  mGainExponent = p.gainExponent;
  mGainComputer.SetRatio(p.ratio);
  mKneeWidth = p.kneeWidth;
  // The knee starts half a knee width below the threshold. Example: -20 dB with width 8 starts at
  // -24 dB.
  mKneeStart = tp_dsp::DbToLinear(mThresholdDb - mKneeWidth / 2.0);
  mGainComputer.SetPositiveKnee(mKneeWidth);
  mGainComputer.SetNegativeKnee(mKneeWidth);
}

void BusCompressor::SetThreshold(double dB)
{
  mThresholdDb = dB;
  mThresholdLinear = tp_dsp::DbToLinear(dB);
  mGainComputer.SetNegativeThreshold(dB);
  mGainComputer.SetPositiveThreshold(dB);
  // Recomputed here as well, so the threshold and the preset can be set in either order.
  mKneeStart = tp_dsp::DbToLinear(dB - mKneeWidth / 2.0);
}

double BusCompressor::GetMinGainDb() const { return tp_dsp::LinearToDb(mMinGain); }

void BusCompressor::ClearState()
{
  mSideChain = 0.0;
  mDetectorValue = 0.0;
  mCurrentGain = 1.0;
  mEnv1 = 0.0;
  mEnv2 = 0.0;
  mMinGain = 1.0;
}

void BusCompressor::Process(double* samples, int n)
{
  ScopedFlushDenormals noDenormals;
  const double exponent = mGainExponent;
  for (int i = 0; i < n; ++i)
  {
    const double x = samples[i];
    // Feedback detection: mCurrentGain still holds the gain of the previous sample.
    mSideChain = x * mCurrentGain;
    const double s = mSideChain * mDetectorGain;
    // s * tanh(50 s) written with two logistic terms: a smooth full-wave rectifier.
    double e = s * (1.0 / (1.0 + std::exp(-100.0 * s)) - 1.0 / (1.0 + std::exp(100.0 * s))) - mKneeStart;
    // Input below the knee start adds nothing to the envelopes.
    e = std::max(0.0, e);
    mEnv1 = e > mEnv1 ? mEnv1 * mAttack1 + (1.0 - mAttack1) * e : mEnv1 * mRelease1 + (1.0 - mRelease1) * e;
    mEnv2 = e > mEnv2 ? mEnv2 * mAttack2 + (1.0 - mAttack2) * e : mEnv2 * mRelease2 + (1.0 - mRelease2) * e;
    double l = mEnv1;
    if (mAutoRelease)
      l = mEnv1 * mEnvelopeMix + mEnv2 * (1.0 - mEnvelopeMix);
    mDetectorValue = l + mThresholdLinear;
    // Example: a curve gain of 0.9 with exponent 4 gives 0.6561.
    const double g = std::pow(mGainComputer.ComputeGain(mDetectorValue), exponent);
    mCurrentGain = g;
    // Holds the deepest gain since the last ResetMinGain or ClearState.
    mMinGain = std::min(mMinGain, g);
    samples[i] = x * g;
  }
  // Checked once per block, not per sample.
  ClearIfOutOfRange();
}

// A detector that overflowed would hold the gain at NaN for good, and one charged beyond the state limit (which
// admitted input never reaches) would hold it near 0 for minutes: start over instead. The envelopes are never
// negative and the curve's gain lies in [0, 1].
void BusCompressor::ClearIfOutOfRange()
{
  const bool sane = mEnv1 >= 0.0 && mEnv1 <= tp_dsp::kStateLimit && mEnv2 >= 0.0 && mEnv2 <= tp_dsp::kStateLimit &&
                    mCurrentGain >= 0.0 && mCurrentGain <= 1.0;
  if (!sane)
    ClearState();
}

BusCompressor::Kernel BusCompressor::LoadKernel() const
{
  // The kernel points at this object's gain computer and copies the settings, so a settings change
  // takes effect only for a kernel loaded afterwards.
  return Kernel{&mGainComputer, static_cast<double>(mGainExponent), mDetectorGain, mKneeStart, mThresholdLinear,
                mAttack1, mRelease1, mAttack2, mRelease2, mEnvelopeMix, mAutoRelease,
                mSideChain, mDetectorValue, mCurrentGain, mEnv1, mEnv2, mMinGain};
}

void BusCompressor::StoreKernel(const Kernel& k)
{
  // Only the running state is taken back; the kernel's copied settings are discarded.
  mSideChain = k.sideChain;
  mDetectorValue = k.detectorValue;
  mCurrentGain = k.gain;
  mEnv1 = k.env1;
  mEnv2 = k.env2;
  mMinGain = k.minGain;
  ClearIfOutOfRange();
}

void BusCompressor::ProcessFast(double* samples, int n)
{
  ScopedFlushDenormals noDenormals;
  // State stays in locals for the whole block and is written back once.
  Kernel k = LoadKernel();
  for (int i = 0; i < n; ++i)
    samples[i] = k.Tick(samples[i]);
  StoreKernel(k);
}
