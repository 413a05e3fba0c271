/*
 * Configures and runs a mono feedback compressor. The setters turn control values and a ratio mode
 * into time coefficients, a detector gain, an exponent and a soft-knee curve, and Process or
 * ProcessFast run the per-sample loop over them. Coefficients are computed only when a setter
 * runs, so SetSampleRate must come before SetAttack and SetRelease, and SetRatioMode before
 * SetAttack for the second attack to follow the mode.
 */
#include "FetCompressor.h"

#include <cmath>

#include "ScopedFlushDenormals.h"
#include "SignalLimits.h"

namespace
{
// One-pole coefficient for a time constant in seconds.
double TimeCoefficient(double seconds, int fs) { return std::exp(-1.0 / (fs * seconds)); }

struct FetMode
{
  double detectorGain;
  int gainExponent;
  double threshold;
  double kneeWidth;
};

// Indexed by ratio mode 0 to 4. SetRatioMode copies the detector gain and the exponent, uses the
// threshold as a +/- pair, and gives both sides the same knee width.
constexpr FetMode kFetModes[5] = {
  {17.78279410038821, 6, 0.0354813389233599, 8.7},
  {13.335214321632558, 10, 0.05011872336273021, 5.2},
  {10.964781961431331, 25, 0.056234132519038124, 3.0},
  {8.91250938133707, 50, 0.0630957344480228, 0.7},
  {17.78279410038821, 25, 0.04786300923226673, 0.7},
};
constexpr int kHalvedReleaseMode = 4;
} // namespace

void FetCompressor::SetSampleRate(int fs)
{
  mSampleRate1 = fs;
  mSampleRate2 = fs;
}

void FetCompressor::SetAttack(double control)
{
  // Control 0 gives 0.2 ms and control 1 gives 0.8 ms. At 48000 Hz, 0.8 ms gives exp(-1/38.4),
  // about 0.974.
  mAttackTime = 0.6 * control + 0.2;
  mAttack1 = TimeCoefficient(mAttackTime / 1000.0, mSampleRate1);
  // The second attack ignores the control: it is a fixed 44 ms, or 100 ms in mode 4, read from the
  // mode at the time of this call.
  mAttack2 = TimeCoefficient(mRatioMode == kHalvedReleaseMode ? 0.1 : 0.044, mSampleRate2);
}

void FetCompressor::SetRelease(double control)
{
  // Control 0 gives 1100 ms and control 1 gives 5500 ms; mode 4 uses half of that, 550 to 2750 ms.
  mReleaseTime = 4400.0 * control + 1100.0;
  const double t = mRatioMode == kHalvedReleaseMode ? mReleaseTime * 0.5 : mReleaseTime;
  mRelease1 = TimeCoefficient(t / 1000.0, mSampleRate1);
  mRelease2 = TimeCoefficient(t / 1000.0, mSampleRate2);
}

void FetCompressor::SetRatioMode(int mode)
{
  // The mode is stored even when it is out of range, but then the curve, detector gain and
  // exponent keep their previous values.
  mRatioMode = mode;
  if (mode < 0 || mode > 4)
    return;
  const FetMode& m = kFetModes[mode];
  mDetectorGain = m.detectorGain;
  mGainExponent = m.gainExponent;
  mGainComputer.SetRatio(20.0);
  mGainComputer.SetPositiveThreshold(m.threshold);
  mGainComputer.SetNegativeThreshold(-m.threshold);
  mGainComputer.SetNegativeKnee(m.kneeWidth);
  mGainComputer.SetPositiveKnee(m.kneeWidth);
  // Only entering mode 4 recomputes the release here. After leaving it, the halved coefficients
  // stay until SetRelease runs again.
  if (mode == kHalvedReleaseMode)
  {
    const double t = mReleaseTime * 0.5;
    mRelease1 = TimeCoefficient(t / 1000.0, mSampleRate1);
    mRelease2 = TimeCoefficient(t / 1000.0, mSampleRate2);
  }
}

void FetCompressor::ClearState()
{
  mSideChain = 0.0;
  mDetectorValue = 0.0;
  mCurrentGain = 1.0;
  mEnv1 = 0.0;
  mEnv2 = 0.0;
}

void FetCompressor::Process(double* samples, int n)
{
  ScopedFlushDenormals noDenormals;
  const double exponent = mGainExponent;
  for (int i = 0; i < n; ++i)
  {
    const double s = mInputGain * samples[i];
    // Feedback topology: the detector sees the signal after the previous sample's gain.
    mSideChain = s * mCurrentGain;
    const double a = std::fabs(mSideChain * mDetectorGain);
    mEnv1 = a > mEnv1 ? mEnv1 * mAttack1 + (1.0 - mAttack1) * a : mEnv1 * mRelease1 + (1.0 - mRelease1) * a;
    mEnv2 = a > mEnv2 ? mEnv2 * mAttack2 + (1.0 - mAttack2) * a : mEnv2 * mRelease2 + (1.0 - mRelease2) * a;
    mDetectorValue = 0.5 * mEnv1 + 0.5 * mEnv2;
    const double g = std::pow(mGainComputer.ComputeGain(mDetectorValue), exponent);
    mCurrentGain = g;
    samples[i] = g * s * mOutputGain;
  }
  // The check runs once per block, so an out-of-range state is cleared only when the block ends.
  ClearIfOutOfRange();
}

// A detector that overflowed would hold the gain at NaN for good, and one charged beyond the state limit (which
// admitted input never reaches) would hold it near 0 for minutes: start over instead. The envelopes are never
// negative and the curve's gain lies in [0, 1].
void FetCompressor::ClearIfOutOfRange()
{
  const bool sane = mEnv1 >= 0.0 && mEnv1 <= tp_dsp::kStateLimit && mEnv2 >= 0.0 && mEnv2 <= tp_dsp::kStateLimit &&
                    mCurrentGain >= 0.0 && mCurrentGain <= 1.0;
  if (!sane)
    ClearState();
}

FetCompressor::Kernel FetCompressor::LoadKernel() const
{
  return Kernel{&mGainComputer, static_cast<double>(mGainExponent), mInputGain, mOutputGain, mDetectorGain,
                mAttack1, mRelease1, mAttack2, mRelease2, mSideChain, mDetectorValue, mCurrentGain, mEnv1, mEnv2};
}

void FetCompressor::StoreKernel(const Kernel& k)
{
  mSideChain = k.sideChain;
  mDetectorValue = k.detectorValue;
  mCurrentGain = k.gain;
  mEnv1 = k.env1;
  mEnv2 = k.env2;
  ClearIfOutOfRange();
}

void FetCompressor::ProcessFast(double* samples, int n)
{
  ScopedFlushDenormals noDenormals;
  Kernel k = LoadKernel();
  for (int i = 0; i < n; ++i)
    samples[i] = k.Tick(samples[i]);
  StoreKernel(k);
}
