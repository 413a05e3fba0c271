#pragma once
// 31-band graphic equaliser that sets its own gains: it equalises a stereo signal with two peaking filters per
// band, measures the result in the same third-octave bands on the mid signal, and after each block moves every
// band toward a smoothed average of all bands, within +/-15 dB and shaped by a fixed target curve.
#include <array>
#include <memory>

#include "BandEnvelope.h"
#include "RbjBiquad.h"

class autoEQ31Bands
{
public:
  static constexpr int kNumBands = 31;
  static constexpr int kMidBufferSize = 16384;

  autoEQ31Bands();
  virtual ~autoEQ31Bands() = default;
  autoEQ31Bands(const autoEQ31Bands&) = delete;
  autoEQ31Bands& operator=(const autoEQ31Bands&) = delete;

  // Designs all filters for the rate and clears the envelopes; a negative rate only marks the rate as unset.
  virtual void SetSampleRate(int sampleRate);
  void SetAmount(double amount, bool apply);
  void SetBandGain(double gainDB, int band);

  // Equalises channels[0] and channels[1] in place (n samples each), measures and, with the correction on,
  // updates the gains. Runs the filters as a wavefront and the measurement with bands side by side; the result
  // is bit-identical to ProcessBandByBand.
  void Process(double** channels, int n);
  // The straightforward form: one pass per filter and one measurement pass per band.
  void ProcessBandByBand(double** channels, int n);
  // Clears the running state of every filter and envelope (a host's reset); gains and holds stay.
  void ClearRunningState();

  // Correction of the selected curve mode (mode 0 is the one in use; 1 and 2 are alternative curves): fills the
  // per-band factors from the holds.
  void ComputeCorrection();
  // The correction step run after a block of n samples: factors from ComputeCorrection become the band gains
  // (scaled by the amount), and the holds of the corrected bands decay when the hold decay is on.
  void ApplyCorrection(int n);

  void SetEnvelopeTime(int ms) { mEnvelopeTimeMs = ms; }
  int GetEnvelopeTime() const { return mEnvelopeTimeMs; }
  void SetCorrectionOn(bool on) { mCorrectionOn = on; }
  bool IsCorrectionOn() const { return mCorrectionOn; }
  void SetHoldDecayOn(bool on) { mHoldDecayOn = on; }
  bool IsHoldDecayOn() const { return mHoldDecayOn; }
  void SetMode(int mode) { mMode = mode; }
  int GetMode() const { return mMode; }

  double GetAmount() const { return mAmount; }
  int GetSampleRate() const { return mSampleRate; }
  const double* GetCentres() const { return mCentres.data(); }
  const double* GetGains() const { return mGains.data(); }
  double GetBandCentre(int band) const { return mCentres[band]; }
  double GetBandGain(int band) const { return mGains[band]; }
  double GetBaseGain(int band) const { return mBaseGains[band]; }
  double GetQ(int band) const { return mQs[band]; }
  double GetFactor(int band) const { return mFactors[band]; }
  double GetLevel(int band) const { return mLevels[band]; }
  double GetHold(int band) const { return mHolds[band]; }
  // For calibration and tests: the held peak level a band starts the next correction from.
  void SetHold(int band, double level) { mHolds[band] = level; }
  double GetTarget(int band) const { return kTargetCurve[band]; }
  double GetLevelFloor() const { return mLevelFloor; }
  const RBJ::PeakingEQ& GetPeakingFilter(int band, int channel) const { return mPeaking[channel][band]; }
  const RBJ::BandPass& GetAnalysisFilter(int band) const { return mAnalysis[band]; }
  const BandEnvelope& GetEnvelope(int band) const { return mEnvelopes[band]; }

  static const std::array<double, kNumBands> kBandCentres;
  static const std::array<double, kNumBands> kTargetCurve;

private:
  struct AlignedFree
  {
    void operator()(double* p) const;
  };

  void DesignPeaking(int band);
  void ComputeCorrectionMean(const double* target);
  void ComputeCorrectionMedian();
  void RecoverOutOfRange();
  void MeasureBandByBand(double** channels, int n);
  void MeasureSideBySide(double** channels, int n);

  int mEnvelopeTimeMs = 1000;
  int mMode = 0;
  std::array<double, kNumBands> mGains{};
  std::array<double, kNumBands> mBaseGains{};
  std::array<double, kNumBands> mFactors;
  std::array<double, kNumBands> mLevels{};
  std::array<double, kNumBands> mHolds{};
  std::array<double, kNumBands> mCentres{};
  std::array<double, kNumBands> mQs{};
  std::array<RBJ::PeakingEQ, kNumBands> mPeaking[2];
  std::array<RBJ::PeakingEQ::Shape, kNumBands> mShapes{};
  std::array<RBJ::BandPass, kNumBands> mAnalysis;
  std::array<BandEnvelope, kNumBands> mEnvelopes;
  bool mCorrectionOn = false;
  bool mHoldDecayOn = false;
  double mAmount = 0.5;
  double mLevelFloor = 0.001000000000000137;
  int mSampleRate = -1;
  std::unique_ptr<double[], AlignedFree> mMid;
};
