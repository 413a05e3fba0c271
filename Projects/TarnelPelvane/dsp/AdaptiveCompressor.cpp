/*
 * Compresses a block of channels with one gain shared by all of them. Process first updates mean
 * and peak power trackers from the input or the side chain. When auto attack or auto release is
 * on, it turns their crest factor into the times for the smoothing stages. Then, for each sample,
 * it averages the channels into mDetector, and GainFor turns that magnitude into a gain through
 * the RMS or peak-hold detector, threshold, smoothing stages, knee, ratio and make-up. The setters
 * mostly store values, with dB converted to natural-log units. The detector buffer must be at
 * least as large as the largest block.
 */
#include "AdaptiveCompressor.h"

#include <algorithm>
#include <cmath>

#include "DbConversions.h"
#include "ScopedFlushDenormals.h"

namespace
{
constexpr double kTrackerCoeff = 0.01;
constexpr double kTrackerGate = 0.001;            // power below which a block stops the trackers (about -30 dBFS)
constexpr double kCeiling = -0.0011512925464969787; // -0.01 dB in log units
constexpr double kAutoKneeRatio = 2.0;            // ratio used while the knee follows the threshold

// Rejects negative and NaN rates (the comparison fails for NaN) and rates of 1e9 or more.
bool IsUsableRate(double sr) { return sr >= 0.0 && sr < 1e9; }

// Hold length in whole samples, kept within the counter's range.
int32_t HoldSamples(double sr, double ms)
{
  // For example, 48000 Hz and 10 ms give 480 samples; the fraction is dropped and lengths past
  // INT32_MAX are capped.
  const double n = sr * ms / 1000.0;
  return n < 2147483647.0 ? static_cast<int32_t>(n) : 2147483647;
}
} // namespace

// mDetector starts with 512 slots, so blocks of up to 512 samples work before SetMaxBlockSize is
// called.
AdaptiveCompressor::AdaptiveCompressor(double minAttackMs, double maxTimeMs, double minReleaseMs)
  : mMinAttack(minAttackMs), mMaxTime(maxTimeMs), mMinRelease(minReleaseMs), mAttackLast(minAttackMs),
    mAttackMax(minAttackMs), mAttackMin(maxTimeMs), mReleaseMax(0.0), mReleaseMin(minReleaseMs),
    mRmsQueue(kMaxRmsWindow + 1, 0.0), mDetector(512, 0.0)
{
}

void AdaptiveCompressor::SetSampleRate(double sr)
{
  if (!IsUsableRate(sr))
    return;
  mSampleRate = sr;
  // The stages keep the rate as an int, so a fractional rate is truncated in the coefficients that
  // Process computes.
  mStage1.sampleRate = mStage2.sampleRate = static_cast<int>(sr);
  mHoldLength = HoldSamples(sr, mHoldMs);
  // Only the RMS window is emptied, because its samples were taken at the old rate; the peak-hold
  // state stays.
  if (mDetectorMode == kDetectorRms)
  {
    mRmsHead = mRmsCount = 0;
    mRmsSum = 0.0;
    mRmsValue = 0.0;
  }
}

void AdaptiveCompressor::SetDetectorMode(int32_t mode)
{
  mDetectorMode = mode;
  if (mode == kDetectorRms)
  {
    mRmsHead = mRmsCount = 0;
    mRmsSum = 0.0;
  }
  else if (mode == kDetectorPeakHold)
  {
    mHeldPeak = 0.0;
    mHoldCounter = 0;
  }
}

void AdaptiveCompressor::SetMaxBlockSize(int32_t n)
{
  if (n < 0)
    return;
  // Process skips any block longer than this buffer, so a size of zero makes it skip every block.
  mDetector.assign(static_cast<size_t>(n), 0.0);
}

void AdaptiveCompressor::SetRelease(double ms)
{
  mRelease = ms;
  // With the second release on, the slow release follows as ratio times release: 100 ms at ratio 4
  // gives 400 ms.
  if (mSecondRelease)
    mSlowRelease = ms * mSlowReleaseRatio;
}

// Natural-log amplitude units, the same as kCeiling, so GainFor compares these directly with
// log(level).
void AdaptiveCompressor::SetThresholdDb(double dB) { mThreshold = dB * tp_dsp::kDbToLog; }
void AdaptiveCompressor::SetKneeDb(double dB) { mKnee = dB * tp_dsp::kDbToLog; }
void AdaptiveCompressor::SetMakeupDb(double dB) { mMakeup = dB * tp_dsp::kDbToLog; }

void AdaptiveCompressor::SetRmsWindowSamples(int32_t n)
{
  // The queue has kMaxRmsWindow + 1 slots, so a window up to kMaxRmsWindow always fits; any change
  // empties it.
  if (n < 1 || n > kMaxRmsWindow)
    return;
  mRmsWindow = n;
  mRmsHead = mRmsCount = 0;
  mRmsSum = 0.0;
}

void AdaptiveCompressor::SetRmsWindowMs(double ms)
{
  // For example, 10 ms at 48000 Hz gives 480 samples. NaN or out-of-range values fail the check
  // and leave the window as it was.
  const double samples = ms * mSampleRate / 1000.0;
  if (!(samples >= 1.0 && samples < kMaxRmsWindow + 1.0))
    return;
  SetRmsWindowSamples(static_cast<int32_t>(samples));
}

void AdaptiveCompressor::SetHoldMs(double ms)
{
  if (!(ms >= 0.0) || std::isinf(ms))
    return;
  mHoldMs = ms;
  mHoldLength = HoldSamples(mSampleRate, ms);
}

void AdaptiveCompressor::SetSecondRelease(bool on)
{
  mSecondRelease = on;
  // A slow release is derived only when none is set yet, so one set by SetSlowRelease stays when
  // the option is switched off and on.
  if (on && mSlowRelease == 0.0)
    mSlowRelease = mRelease * mSlowReleaseRatio;
}

void AdaptiveCompressor::SetSlowReleaseRatio(double r)
{
  if (!(r > 0.1 && r <= 20.0))
    return;
  mSlowReleaseRatio = r;
  mSlowRelease = r * mRelease;
}

void AdaptiveCompressor::SetSlowRelease(double ms)
{
  if (!(ms > 0.0 && ms <= 10000.0))
    return;
  mSlowRelease = ms;
  // Keeps ratio and slow release consistent; with a release of zero, the old ratio stays.
  if (mRelease > 0.0)
    mSlowReleaseRatio = ms / mRelease;
}

void AdaptiveCompressor::PushRmsSample(double x)
{
  const int32_t cap = static_cast<int32_t>(mRmsQueue.size());
  const double sq = x * x;
  // Writes into the slot after the newest sample. Once the count passes the window, the oldest
  // square is subtracted and dropped. With a window of 2, the squares 1, 4 and 9 leave a sum of
  // 13.
  mRmsQueue[(mRmsHead + mRmsCount) % cap] = sq;
  ++mRmsCount;
  mRmsSum += sq;
  if (mRmsCount > mRmsWindow)
  {
    mRmsSum -= mRmsQueue[mRmsHead];
    mRmsHead = (mRmsHead + 1) % cap;
    --mRmsCount;
  }
}

double AdaptiveCompressor::CurrentRms() const
{
  if (mRmsCount == 0)
    return 0.0;
  // Divides by the samples held, so a window that is only partly filled averages over fewer
  // samples.
  return std::sqrt(std::max(mRmsSum, 0.0) / mRmsCount);
}

double AdaptiveCompressor::Rms(double x)
{
  PushRmsSample(x);
  // Rounding can leave a tiny negative sum once large values have left the window.
  if (mRmsSum < 0.0)
    mRmsSum = 0.0;
  mRmsValue = CurrentRms();
  return mRmsValue;
}

double AdaptiveCompressor::PeakHold(double x)
{
  x = std::fabs(x);
  // A new peak restarts the hold. Once the hold runs out, the peak decays by 0.9999 per sample but
  // never below the current input.
  if (x > mHeldPeak)
  {
    mHeldPeak = x;
    mHoldCounter = mHoldLength;
    return x;
  }
  if (mHoldCounter > 0)
  {
    --mHoldCounter;
    return mHeldPeak;
  }
  mHeldPeak *= 0.9999;
  if (x > mHeldPeak)
    mHeldPeak = x;
  return mHeldPeak;
}

double AdaptiveCompressor::GetGainReductionDb() const
{
  // mMinGain is the lowest gain of the last block; clamping it to 1e-6 limits the reading to 120
  // dB.
  const double g = std::clamp(mMinGain, 1e-6, 1.0);
  return g == 1.0 ? 0.0 : -20.0 * std::log10(g);
}

void AdaptiveCompressor::Reset()
{
  mMakeupState = 0.0;
  mMinGain = 1.0;
  mMaxDetector = 0.0;
  mHeldPeak = 0.0;
  mHoldCounter = 0;
  mRmsHead = mRmsCount = 0;
  mRmsSum = 0.0;
  mRmsValue = 0.0;
  mStage1.state = 0.0;
  mStage2.state = 0.0;
  mSignalPresent = false;
  mMeanPower = mPeakPower = 0.0;
  // The threshold minimum and the time-range trackers go back to their starting extremes, so the
  // auto values are learned again.
  mThresholdMin = 1000.0;
  mAttackMax = 0.0;
  mAttackMin = 1000.0;
  mReleaseMax = 0.0;
  mReleaseMin = 1000.0;
}

double AdaptiveCompressor::GainFor(double x)
{
  x = std::fabs(x);
  if (mDetectorMode == kDetectorRms)
    x = Rms(x);
  else if (mDetectorMode == kDetectorPeakHold)
    x = PeakHold(x);
  mMaxDetector = std::max(mMaxDetector, x);

  double t = mThreshold;
  if (mAutoThreshold)
  {
    // The auto threshold can only fall: it keeps the lowest value of a tenth of the mean-to-peak
    // power ratio seen since Reset.
    mThresholdMin = std::min(mThresholdMin, 0.1 * mMeanPower / mPeakPower);
    t = std::log(mThresholdMin);
  }
  // The 1e-6 floor (-120 dB) keeps the logarithm finite on silence; over is the excess above the
  // threshold in log units.
  const double level = std::log(std::max(x, 1e-6));
  const double over = std::max(level - t, 0.0);

  // With the second release on, both stages smooth the excess and their states are averaged.
  double r = mStage1.Run(over);
  if (mSecondRelease)
  {
    mStage2.Run(over);
    r = 0.5 * mStage1.state + 0.5 * mStage2.state;
  }

  // The auto knee grows as the threshold and make-up fall: k = -(t/2 + make-up state), floored at
  // 0.
  const double k = mAutoKnee ? std::max(0.0, -(0.5 * t + mMakeupState)) : mKnee;
  bool belowKnee = false;
  if (r >= k / 2.0)
  {
  }
  else if (-k / 2.0 < r && r < k / 2.0)
  {
    // Quadratic soft knee: with k = 2 and r = 0, the result is (0 + 1)² / 4 = 0.25.
    r = (r + k / 2.0) * (r + k / 2.0) / (2.0 * k);
  }
  else
  {
    r = 0.0;
    belowKnee = true;
  }
  // The reduction becomes excess × (1 − 1/ratio), so ratio 4 on an excess of 0.8 gives 0.6.
  if (!mNoRatio && !belowKnee && r > 0.0)
  {
    if (mAutoKnee)
      r = r - r / kAutoKneeRatio;
    else if (mRatio > 0.0)
      r = r - r / mRatio;
    else
      r = 0.0; // no ratio set yet: leave the signal alone rather than divide by zero
  }

  double m = mMakeup;
  if (mAutoMakeup)
  {
    // The make-up follows the reduction through a one-pole filter with coefficient 0.01.
    mMakeupState = 0.99 * mMakeupState + 0.01 * r;
    // Keep the output just below full scale: lower the make-up until level - r + make-up meets the ceiling.
    if (mMakeupCeiling && level - r + mMakeupState > kCeiling)
      mMakeupState = kCeiling - level + r;
    m = mMakeupState;
  }
  // Make-up minus reduction, both in log units, so exp gives a linear amplitude gain.
  return std::exp(m - r);
}

void AdaptiveCompressor::UpdateTrackers(double** src, int32_t n)
{
  // One-pole trackers with coefficient kTrackerCoeff run over the channels one after another; the
  // peak tracker also jumps up to any larger power.
  for (int32_t c = 0; c < mNumChannels; ++c)
  {
    const double* x = src[c];
    if (!x)
      return;
    for (int32_t i = 0; i < n; ++i)
    {
      const double p = std::max(x[i] * x[i], 1e-6);
      if (p < kTrackerGate)
        return; // quiet material says nothing about the crest factor
      mMeanPower += (p - mMeanPower) * kTrackerCoeff;
      mPeakPower += (p - mPeakPower) * kTrackerCoeff;
      mPeakPower = std::max(mPeakPower, p);
    }
  }
  // Once set, the flag stays set until Reset.
  if (mMeanPower > kTrackerGate || mPeakPower > kTrackerGate)
    mSignalPresent = true;
}

void AdaptiveCompressor::Process(double** channels, int32_t n)
{
  if (!channels || mNumChannels <= 0 || n <= 0 || static_cast<size_t>(n) > mDetector.size())
    return;
  ScopedFlushDenormals noDenormals;
  // The side chain is used only when it is switched on and its first channel pointer is present.
  const bool useSide = mSideChainOn && mSideChain && mSideChain[0];
  UpdateTrackers(useSide ? mSideChain : channels, n);
  // Restarted each block, so GetGainReductionDb reports this block only.
  mMinGain = 1.0;

  // The crest factor needs a measured mean power; right after construction the flag is set but nothing was
  // measured yet.
  const bool crestKnown = mSignalPresent && mMeanPower > 0.0;
  const double crest = crestKnown ? mPeakPower / mMeanPower : 0.0;
  double attack = mAttack;
  if (mAutoAttack)
  {
    if (crestKnown)
    {
      // With a minimum of 1 ms, a maximum of 100 ms and a crest of 4, t = 1 + 99/4 = 25.75 ms. The
      // attack used is the midpoint of the extremes of t seen since Reset.
      const double t = mMinAttack + (mMaxTime - mMinAttack) / crest;
      mAttackLast = t;
      mAttackMax = std::max(mAttackMax, t);
      mAttackMin = std::min(mAttackMin, t);
      attack = (mAttackMax + mAttackMin) * 0.5;
    }
    else
    {
      attack = mMinRelease;
    }
  }
  // One-pole coefficient: 10 ms at 48000 Hz gives exp(-1/480).
  mStage1.attack = std::exp(-1.0 / (mStage1.sampleRate * attack / 1000.0));

  double release = mRelease;
  if (mAutoRelease)
  {
    if (crestKnown)
    {
      // The last auto attack is subtracted, and the result is floored at the minimum release.
      const double t = std::max(mMinRelease + (mMaxTime - mMinRelease) / crest - mAttackLast, mMinRelease);
      mReleaseLast = t;
      mReleaseMax = std::max(mReleaseMax, t);
      mReleaseMin = std::min(mReleaseMin, t);
      release = (mReleaseMax + mReleaseMin) * 0.5;
    }
    else
    {
      release = mMinRelease;
    }
  }
  mStage1.release = std::exp(-1.0 / (mStage1.sampleRate * release / 1000.0));
  mAttackUsed = attack;
  mReleaseUsed = release;

  if (mSecondRelease)
  {
    // The second stage takes mAttack even in auto mode; pow(0.001, 1/N) is the coefficient that
    // falls to 0.001 after N samples.
    mStage2.attack = std::pow(0.001, 1.0 / (mStage2.sampleRate * mAttack * 0.001));
    mStage2.release = std::pow(0.001, 1.0 / (mStage2.sampleRate * mSlowRelease * 0.001));
  }

  mMaxDetector = 0.0;
  const int32_t C = mNumChannels;
  for (int32_t i = 0; i < n; ++i)
  {
    // Without feedback, the detector is the mean of the channels before the gain is applied; with
    // feedback and a side chain, it is the side chain's mean.
    if (!mFeedback)
    {
      double sum = 0.0;
      for (int32_t c = 0; c < C; ++c)
        sum += channels[c][i];
      mDetector[i] = sum / C;
    }
    else if (useSide)
    {
      double sum = 0.0;
      for (int32_t c = 0; c < C; ++c)
        sum += mSideChain[c][i];
      mDetector[i] = sum / C;
    }
    const double g = GainFor(std::fabs(mDetector[i]));
    mMinGain = std::min(mMinGain, g);
    // One gain for every channel keeps their level balance unchanged.
    for (int32_t c = 0; c < C; ++c)
      channels[c][i] *= g;
    if (mFeedback && !mSideChainOn)
    {
      double sum = 0.0;
      for (int32_t c = 0; c < C; ++c)
        sum += channels[c][i];
      mDetector[i] = sum / C;
    }
  }
}
