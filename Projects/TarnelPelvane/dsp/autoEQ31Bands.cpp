/*
 * Runs a 31-band stereo graphic equaliser that measures its own output and corrects it. Each block
 * runs the peaking filters of every band with a nonzero gain over both channels. The mid signal
 * then goes through one band-pass and one envelope per band to update the levels and rising holds.
 * Any state that is out of range is cleared. When correction is on, the holds become factors, then
 * new base gains and redesigned filters. Process does this through the wavefront routines and
 * ProcessBandByBand through plain loops.
 */
#include "autoEQ31Bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "DbConversions.h"
#include "EqWavefront.h"
#include "ScopedFlushDenormals.h"
#include "SignalLimits.h"

// 635 and 6350 Hz (not 630 and 6300) and 12000 Hz (not 12500) are the centres the curve was tuned with.
const std::array<double, autoEQ31Bands::kNumBands> autoEQ31Bands::kBandCentres = {
  20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 635,
  800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6350, 8000, 10000, 12000, 16000, 20000};

// Per-band offsets in dB that correction modes 0 and 1 multiply into each factor.
const std::array<double, autoEQ31Bands::kNumBands> autoEQ31Bands::kTargetCurve = {
  -6, -3, 0, 2, 3, 3, 3, 2, 0, 0, 0, -1, -1, -1, -1, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, -0.5, -1, -1, -3, -6, -9};

namespace
{
constexpr double kSixthOctave = 1.122462048309373; // 2^(1/6)
constexpr double kEnvelopeToPeak = 1.4125375446227544; // +3 dB over the envelope
constexpr double kMinFactor = 0.17782794100389837; // -15 dB
constexpr double kMaxFactor = 5.623413251903298;   // +15 dB
// Curve mode 2 shapes its factors without the target curve.
const std::array<double, autoEQ31Bands::kNumBands> kFlatTarget{};
} // namespace

void autoEQ31Bands::AlignedFree::operator()(double* p) const { ::operator delete[](p, std::align_val_t(32)); }

// The mid buffer is 32-byte aligned and zeroed, matching AlignedFree, and every factor starts at
// 1, which means no change.
autoEQ31Bands::autoEQ31Bands()
  : mMid(static_cast<double*>(::operator new[](sizeof(double) * kMidBufferSize, std::align_val_t(32))))
{
  mFactors.fill(1.0);
  std::fill(mMid.get(), mMid.get() + kMidBufferSize, 0.0);
}

void autoEQ31Bands::DesignPeaking(int band)
{
  // Both channels get the same design; only the gain changes between calls.
  mPeaking[0][band].Design(mGains[band], mShapes[band]);
  // Only channel 0 computes the design; channel 1 takes its coefficients and keeps its own state.
  mPeaking[1][band].CopyCoefficients(mPeaking[0][band]);
}

void autoEQ31Bands::SetSampleRate(int sampleRate)
{
  mSampleRate = sampleRate;
  // A negative rate is stored but nothing is designed, and both process methods then return
  // without touching the buffers.
  if (sampleRate < 0)
    return;
  mCentres = kBandCentres;
  for (int i = 0; i < kNumBands; ++i)
  {
    const double f = mCentres[i];
    // Q does not depend on f: 2 / (2^(1/6) - 2^(-1/6)) is about 8.64 for every band.
    mQs[i] = 2.0 * f / (f * kSixthOctave - f / kSixthOctave);
    mShapes[i] = RBJ::PeakingEQ::ShapeFor(f, mQs[i], sampleRate);
    DesignPeaking(i);
    mAnalysis[i].Design(f, mQs[i], sampleRate);
  }
  for (BandEnvelope& e : mEnvelopes)
    e.Setup(sampleRate, mEnvelopeTimeMs);
}

void autoEQ31Bands::SetAmount(double amount, bool apply)
{
  mAmount = amount;
  if (!apply)
    return;
  for (int i = 0; i < kNumBands; ++i)
    SetBandGain(mBaseGains[i] * amount, i);
}

void autoEQ31Bands::SetBandGain(double gainDB, int band)
{
  if (band < 0 || band >= kNumBands)
    return;
  mGains[band] = gainDB;
  // The base gain is the gain before scaling by the amount: a gain of 3 dB at amount 0.5 stores 6.
  // At amount 0 the base gain keeps its old value.
  if (mAmount > 0.0)
    mBaseGains[band] = gainDB / mAmount;
  if (mSampleRate > 0)
    DesignPeaking(band);
}

void autoEQ31Bands::ProcessBandByBand(double** channels, int n)
{
  if (mSampleRate < 0)
    return;
  n = std::max(n, 0);
  ScopedFlushDenormals noDenormals;
  for (int i = 0; i < kNumBands; ++i)
  {
    // A 0 dB band is skipped, and its filter state stays as it was until its gain changes.
    if (mGains[i] == 0.0)
      continue;
    for (int ch = 0; ch < 2; ++ch)
    {
      RBJ::PeakingEQ& f = mPeaking[ch][i];
      double* x = channels[ch];
      for (int k = 0; k < n; ++k)
        x[k] = f.Tick(x[k]);
    }
  }
  // Measurement reads the equalised output, so the correction sees the result of the current
  // gains.
  MeasureBandByBand(channels, n);
  RecoverOutOfRange();
  if (mCorrectionOn)
    ApplyCorrection(n);
}

void autoEQ31Bands::Process(double** channels, int n)
{
  if (mSampleRate < 0)
    return;
  n = std::max(n, 0);
  ScopedFlushDenormals noDenormals;
  RBJ::BiquadFilter* stages[2][kNumBands];
  int numStages = 0;
  for (int i = 0; i < kNumBands; ++i)
  {
    if (mGains[i] == 0.0)
      continue;
    stages[0][numStages] = &mPeaking[0][i];
    stages[1][numStages] = &mPeaking[1][i];
    ++numStages;
  }
  if (n > 0)
    eq_wavefront::FilterCascade(stages[0], stages[1], numStages, channels[0], channels[1], n);
  MeasureSideBySide(channels, n);
  // Recovery runs after measurement and before correction, so the correction never reads a
  // non-finite or overcharged hold.
  RecoverOutOfRange();
  if (mCorrectionOn)
    ApplyCorrection(n);
}

namespace
{
bool StateInRange(const RBJ::BiquadFilter& f)
{
  return tp_dsp::InRange(f.mX1) && tp_dsp::InRange(f.mX2) && tp_dsp::InRange(f.mY1) && tp_dsp::InRange(f.mY2);
}

// Envelopes, levels and holds follow rectified values: never negative.
bool LevelInRange(double v) { return v >= 0.0 && v <= tp_dsp::kStateLimit; }

void ClearState(RBJ::BiquadFilter& f) { f.mX1 = f.mX2 = f.mY1 = f.mY2 = 0.0; }
} // namespace

void autoEQ31Bands::ClearRunningState()
{
  for (int i = 0; i < kNumBands; ++i)
  {
    ClearState(mPeaking[0][i]);
    ClearState(mPeaking[1][i]);
    ClearState(mAnalysis[i]);
    mEnvelopes[i].mEnvelope = 0.0;
    mEnvelopes[i].mSecondState = 0.0;
  }
}

// Input that overflows a filter would leave its band ringing NaN for good, and a level charged beyond the state
// limit (which admitted input never reaches: the filters' gains are at most +24 dB) would hold the correction
// for minutes: every part that is no longer finite or out of its range starts over instead, and a gain that is
// no longer finite goes back to flat.
void autoEQ31Bands::RecoverOutOfRange()
{
  for (int i = 0; i < kNumBands; ++i)
  {
    for (int ch = 0; ch < 2; ++ch)
      if (!StateInRange(mPeaking[ch][i]))
        ClearState(mPeaking[ch][i]);
    if (!StateInRange(mAnalysis[i]) || !LevelInRange(mEnvelopes[i].mEnvelope))
    {
      ClearState(mAnalysis[i]);
      mEnvelopes[i].mEnvelope = 0.0;
    }
    if (!LevelInRange(mLevels[i]))
      mLevels[i] = 0.0;
    if (!LevelInRange(mHolds[i]))
      mHolds[i] = 0.0;
    if (!std::isfinite(mGains[i]) || !std::isfinite(mBaseGains[i]))
    {
      mGains[i] = mBaseGains[i] = 0.0;
      if (mSampleRate > 0)
        DesignPeaking(i);
    }
  }
}

void autoEQ31Bands::MeasureBandByBand(double** channels, int n)
{
  double* mid = mMid.get();
  for (int i = 0; i < kNumBands; ++i)
  {
    double c = 0.0;
    RBJ::BandPass& f = mAnalysis[i];
    BandEnvelope& env = mEnvelopes[i];
    // The mid signal is rebuilt chunk by chunk for each band because the buffer holds only
    // kMidBufferSize samples. With n of 0 the level becomes 0 and the hold keeps its value.
    for (int start = 0; start < n; start += kMidBufferSize)
    {
      const int len = std::min(kMidBufferSize, n - start);
      for (int k = 0; k < len; ++k)
        mid[k] = (channels[0][start + k] + channels[1][start + k]) * 0.5;
      for (int k = 0; k < len; ++k)
      {
        const double e = env.Follow(std::fabs(f.Tick(mid[k])));
        c = std::max(c, e * kEnvelopeToPeak);
      }
    }
    mLevels[i] = c;
    mHolds[i] = std::max(mHolds[i], c);
  }
}

void autoEQ31Bands::MeasureSideBySide(double** channels, int n)
{
  // Peaks start at 0, so a block of 0 samples sets every level to 0 and leaves the holds
  // unchanged.
  double peaks[kNumBands] = {};
  double* mid = mMid.get();
  for (int start = 0; start < n; start += kMidBufferSize)
  {
    const int len = std::min(kMidBufferSize, n - start);
    for (int k = 0; k < len; ++k)
      mid[k] = (channels[0][start + k] + channels[1][start + k]) * 0.5;
    eq_wavefront::MeasureBands(mAnalysis.data(), mEnvelopes.data(), kNumBands, mid, len, kEnvelopeToPeak, peaks);
  }
  for (int i = 0; i < kNumBands; ++i)
  {
    mLevels[i] = peaks[i];
    mHolds[i] = std::max(mHolds[i], peaks[i]);
  }
}

// Holds decay only for bands whose factor changed. With mEnvelopeTimeMs of 100, 48000 Hz and 512
// samples, each hold is multiplied by 1 - 1/75, about 0.987.
void autoEQ31Bands::ApplyCorrection(int n)
{
  mFactors.fill(1.0);
  ComputeCorrection();
  for (int i = 0; i < kNumBands; ++i)
  {
    if (mFactors[i] == 1.0)
      continue;
    // The factor becomes the new base gain in dB, and the applied gain is that value scaled by the
    // amount: a factor of 2 gives about 6.02 dB, or 3.01 dB at amount 0.5.
    const double d = tp_dsp::LinearToDb(mFactors[i]);
    mBaseGains[i] = d;
    mGains[i] = d * mAmount;
    if (mSampleRate > 0)
      DesignPeaking(i);
    // Without a rate or samples the decay has no duration to scale with.
    if (mHoldDecayOn && mSampleRate > 0 && n > 0)
      mHolds[i] = mHolds[i] * (1.0 + 1.0 / (-8.0 * (mEnvelopeTimeMs / 1000.0) * (static_cast<double>(mSampleRate) / n)));
  }
}

void autoEQ31Bands::ComputeCorrection()
{
  // Any other mode leaves every factor at 1, so no band changes.
  switch (mMode)
  {
  case 0:
    ComputeCorrectionMean(kTargetCurve.data());
    break;
  case 1:
    ComputeCorrectionMedian();
    break;
  case 2:
    ComputeCorrectionMean(kFlatTarget.data());
    for (double& f : mFactors)
      f = tp_dsp::DbToLinear(f);
    break;
  default:
    break;
  }
}

void autoEQ31Bands::ComputeCorrectionMean(const double* target)
{
  const auto& H = mHolds;
  double mx = 0.0;
  for (double h : H)
    mx = std::max(mx, h);
  // The floor keeps log10 finite when every hold is 0.
  mx = std::max(mx, 1e-9);
  // Bands 30 dB or more below the loudest band are left alone.
  const double R = tp_dsp::DbToLinear(20.0 * std::log10(mx) - 30.0);
  double M = 0.0;
  for (double h : H)
    M += h;
  // M starts as the mean of all holds and is then averaged with each band's neighbourhood mean: M
  // of 1 and S of 0.5 give 0.75.
  M /= kNumBands;
  for (int i = 0; i < kNumBands; ++i)
  {
    double S;
    if (i == 0)
      S = (H[0] + H[1]) / 2.0;
    else if (i == kNumBands - 1)
      S = (H[kNumBands - 2] + H[kNumBands - 1]) / 2.0;
    else
      S = (H[i - 1] + H[i] + H[i + 1]) / 3.0;
    // A running blend: each band's reference leans on its neighbours and on the bands before it.
    M = (M + S) * 0.5;
    // Bands skipped here have already moved M, so they still shape the reference of the bands
    // after them.
    if (!(H[i] > R) || !(H[i] > mLevelFloor))
      continue;
    // The ratio is limited to +/-15 dB before the target offset is applied, so the final factor
    // can pass those bounds.
    double f = std::clamp(M / H[i], kMinFactor, kMaxFactor);
    mFactors[i] = f * tp_dsp::DbToLinear(target[i]);
  }
}

void autoEQ31Bands::ComputeCorrectionMedian()
{
  const auto& H = mHolds;
  double mx = 0.0;
  for (double h : H)
    mx = std::max(mx, h);
  mx = std::max(mx, 1e-9);
  const double R = tp_dsp::DbToLinear(20.0 * std::log10(mx) - 30.0);
  std::array<double, kNumBands> sorted = H;
  std::sort(sorted.begin(), sorted.end());
  // Index 15 of the 31 sorted holds is the middle one.
  const double median = sorted[kNumBands / 2];
  for (int i = 0; i < kNumBands; ++i)
  {
    if (!(H[i] > R) || !(H[i] > mLevelFloor))
      continue;
    // The 0.6 power softens the correction: a median of 0.1 over a hold of 0.4 gives 0.25^0.6,
    // about 0.435 or -7.2 dB.
    double f = std::clamp(std::pow(median / H[i], 0.6), kMinFactor, kMaxFactor);
    mFactors[i] = f * tp_dsp::DbToLinear(kTargetCurve[i]);
  }
}
