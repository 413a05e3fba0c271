#pragma once
// Multichannel compressor with program-dependent timing: the crest factor of the input sets attack and release
// (and optionally threshold, knee and make-up). Linked detector (mean of the channels), optional side chain,
// optional detection from the previous block's output, peak-hold or RMS detector, optional slow release stage.
// Levels inside the gain computer are natural logarithms of linear amplitudes.
#include <cstdint>
#include <vector>

class AdaptiveCompressor
{
public:
  enum DetectorMode : int32_t
  {
    kDetectorAbs = 0,
    kDetectorPeakHold = 1,
    kDetectorRms = 2
  };
  static constexpr int kMaxRmsWindow = 8192;

  AdaptiveCompressor(double minAttackMs, double maxTimeMs, double minReleaseMs);

  // Processes the channels in place. Without a channel count, or for a block longer than the detector buffer
  // (see SetMaxBlockSize), the block is left untouched.
  void Process(double** channels, int32_t n);
  double GainFor(double x);
  void Reset();

  void SetSampleRate(double sr);
  double GetSampleRate() const { return mSampleRate; }
  void SetDetectorMode(int32_t mode);
  int32_t GetDetectorMode() const { return mDetectorMode; }
  void SetMaxBlockSize(int32_t n);
  int32_t GetMaxBlockSize() const { return static_cast<int32_t>(mDetector.size()); }
  void SetNumChannels(int32_t n) { mNumChannels = n; }
  int32_t GetNumChannels() const { return mNumChannels; }

  void SetAttack(double ms) { mAttack = ms; }
  void SetRelease(double ms);
  void SetThresholdDb(double dB);
  void SetRatio(double r) { mRatio = r; }
  void SetKneeDb(double dB);
  void SetMakeupDb(double dB);
  void SetAutoAttack(bool on) { mAutoAttack = on; }
  void SetAutoRelease(bool on) { mAutoRelease = on; }
  void SetAutoKnee(bool on) { mAutoKnee = on; }
  void SetAutoMakeup(bool on) { mAutoMakeup = on; }
  void SetAutoThreshold(bool on) { mAutoThreshold = on; }
  void SetNoRatio(bool on) { mNoRatio = on; }
  void SetMakeupCeiling(bool on) { mMakeupCeiling = on; }

  void SetSideChain(bool on) { mSideChainOn = on; }
  bool GetSideChain() const { return mSideChainOn; }
  // One pointer per channel; the array must outlive the processing calls.
  void SetSideChainChannels(double** channels) { mSideChain = channels; }
  void SetFeedbackDetection(bool on) { mFeedback = on; }
  bool GetFeedbackDetection() const { return mFeedback; }

  void SetRmsWindowSamples(int32_t n);
  void SetRmsWindowMs(double ms);
  int32_t GetRmsWindowSamples() const { return mRmsWindow; }
  void SetHoldMs(double ms);
  double GetHoldMs() const { return mHoldMs; }
  int32_t GetHoldLength() const { return mHoldLength; }
  void SetSecondRelease(bool on);
  bool GetSecondRelease() const { return mSecondRelease; }
  void SetSlowReleaseRatio(double r);
  double GetSlowReleaseRatio() const { return mSlowReleaseRatio; }
  void SetSlowRelease(double ms);
  double GetSlowRelease() const { return mSlowRelease; }

  void PushRmsSample(double x);
  double PeakHold(double x);
  double Rms(double x);
  double CurrentRms() const;
  double GetPeakHoldValue() const { return mDetectorMode == kDetectorPeakHold ? mHeldPeak : 0.0; }
  double GetRmsValue() const { return mDetectorMode == kDetectorRms ? mRmsValue : 0.0; }
  double GetGainReductionDb() const;
  double GetMaxDetectorValue() const { return mMaxDetector; }
  double GetAttackUsed() const { return mAttackUsed; }
  double GetReleaseUsed() const { return mReleaseUsed; }
  bool IsSignalPresent() const { return mSignalPresent; }

private:
  struct Stage
  {
    double state = 0.0;
    int sampleRate = 0;
    double attack = 0.0;
    double release = 0.0;

    double Run(double over)
    {
      const double c = over > state ? attack : release;
      state = (1.0 - c) * over + c * state;
      return state;
    }
  };

  void UpdateTrackers(double** src, int32_t n);

  // Construction constants.
  double mMinAttack;
  double mMaxTime;
  double mMinRelease;

  // Settings.
  double mSampleRate = 44100.0;
  double mAttack = 100.0;
  double mRelease = 100.0;
  double mThreshold = 0.0; // log units
  double mRatio = 0.0;
  double mKnee = 0.0;      // log units
  double mMakeup = 0.0;    // log units
  bool mAutoAttack = false;
  bool mAutoRelease = false;
  bool mAutoKnee = false;
  bool mAutoMakeup = false;
  bool mAutoThreshold = false;
  bool mMakeupCeiling = false;
  bool mNoRatio = false;
  bool mSideChainOn = false;
  bool mFeedback = false;
  int32_t mDetectorMode = kDetectorAbs;
  int32_t mNumChannels = 0;
  double** mSideChain = nullptr;
  int32_t mRmsWindow = 1024;
  double mHoldMs = 10.0;
  int32_t mHoldLength = 441;
  bool mSecondRelease = false;
  double mSlowReleaseRatio = 3.0;
  double mSlowRelease = 300.0;

  // Running state.
  double mMeanPower = 0.0;
  double mPeakPower = 0.0;
  bool mSignalPresent = true;
  double mAttackLast;
  double mAttackMax;
  double mAttackMin;
  double mReleaseLast = 0.0;
  double mReleaseMax;
  double mReleaseMin;
  double mAttackUsed = 0.0;
  double mReleaseUsed = 0.0;
  double mThresholdMin = 1000.0;
  Stage mStage1;
  Stage mStage2;
  double mMakeupState = 0.0;
  double mMinGain = 1.0;
  double mMaxDetector = 0.0;
  double mHeldPeak = 0.0;
  int32_t mHoldCounter = 0;
  std::vector<double> mRmsQueue; // ring of squared samples
  int32_t mRmsHead = 0;
  int32_t mRmsCount = 0;
  double mRmsSum = 0.0;
  double mRmsValue = 0.0;
  std::vector<double> mDetector;
};
