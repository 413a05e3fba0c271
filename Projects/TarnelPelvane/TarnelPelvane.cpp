#include "TarnelPelvane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BusDirection.h"
#include "DbConversions.h"
#include "EmbeddedUI.h"
#include "Folders.h"
#include "HostId.h"
#include "PresetName.h"
#include "ScopedFlushDenormals.h"
#include "SideBySide.h"
#include "SignalLimits.h"
#include "StateDocument.h"
#include "UserFiles.h"

// The macOS build names its bundle and app group; the other builds leave both empty.
#ifndef TARNEL_BUNDLE_ID
#define TARNEL_BUNDLE_ID ""
#endif
#ifndef TARNEL_APP_GROUP
#define TARNEL_APP_GROUP ""
#endif

namespace {

constexpr double kDbToLog = 0.1151292546497;
constexpr double kSqrt10 = 3.162277660168307;
constexpr double kMakeUpPerAmount = -0.22499999999999998;
constexpr int kLogicTailLength = 0xFFFFFF;

// Copies n samples and lets a NaN, an infinity or a sample at or beyond the input limit (+60 dBFS) from
// upstream enter as silence: one broken block must neither leave the filters and compressors non-finite nor
// charge them, the band levels and the learning for minutes. Samples below the limit pass with every bit as
// they are.
void CopyAdmitted(const double* in, double* out, int n) {
  for (int i = 0; i < n; ++i) {
    const double x = in[i];
    out[i] = tp_dsp::Admitted(x) ? x : 0.0;
  }
}

// The learned bus threshold within the range a restored state may hold. A NaN (which the learning step's
// arithmetic should never make) leaves the threshold unset, so the next call with a level starts it again.
double ClampThreshold(double dB) {
  if (std::isnan(dB)) return 0.0;
  return std::clamp(dB, StateDocument::kMinThresholdDB, StateDocument::kMaxThresholdDB);
}

// dB of a linear level with the floor the learning and the meter use.
inline double Db(double x) { return 20.0 * std::log10(std::max(1e-9, std::fabs(std::max(x, 1e-12)))); }

// The frame's rate as a whole number of Hz; anything that is not a usable rate reads as 0.
int RateAsInt(double rate) {
  if (!(rate > 0.0) || rate > 1.0e7) return 0;
  return static_cast<int>(rate);
}

fx::PluginSetup MakeSetup() {
  fx::PluginSetup s;
  s.nParams = TarnelPelvane::kNumParams;
  s.nPresets = 1;
  s.channelLayouts = "1-1 2-2";
  s.pluginName = "TarnelPelvane";
  s.productName = "TarnelPelvane";
  s.makerName = "Tarnel";
  s.version = fx::PackVersion(1, 1, 1);
  s.uniqueId = fx::FourCC("ravO");
  s.makerId = fx::FourCC("TrNl");
  s.latency = 0;
  s.midiIn = s.midiOut = s.mpe = false;
  s.stateChunks = true;
  s.pluginType = 0;
  s.hasUI = true;
  s.editorWidth = 800;
  s.editorHeight = 600;
  s.minWidth = 266;
  s.maxWidth = 2400;
  s.minHeight = 200;
  s.maxHeight = 1800;
  s.hostResize = false;
  s.bundleId = TARNEL_BUNDLE_ID;
  s.appGroup = TARNEL_APP_GROUP;
  return s;
}

std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

TarnelPelvane* NewPluginInstance(const fx::InstanceInfo& info) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  return new TarnelPelvane(info);
}

TarnelPelvane::TarnelPelvane(const fx::InstanceInfo& info) : TarnelPelvaneBinding(info, MakeSetup()) {
  mLevelHistory.reserve(kHistoryLength + 1);

  mPageSetupFunction = [this]() { fx::LoadEmbeddedUI(*this); };

  mDisplayPrefs = Preferences::Load(SettingsFolderPath());

  GetParam(kBypass)->ConfigureBool("Bypass", false, "", 16, "", "off", "on");
  GetParam(kCompressionType)->ConfigureEnum("Compression Type", 1, 2, "", 0, "", nullptr);
  GetParam(kCompressionAmount)->ConfigurePercentage("Compression Amount", 50.0, 0.0, 100.0, 0, "");
  GetParam(kEQAmount)->ConfigurePercentage("EQ Amount", 100.0, 0.0, 200.0, 0, "");
  GetParam(kOutputGain)->ConfigureGain("Output Gain", 0.0, -60.0, 12.0, 0.1, 0, "");
  // The processing members start from the parameters' values, not from their own initial values, so the
  // first block already runs what the host and the page show.
  SyncMembersFromParams();

  mAutoEQ = std::make_unique<autoEQ31Bands>();
  mAutoEQ->SetEnvelopeTime(4000);
  mAutoEQ->SetAmount(0.5, true);
  mAutoEQ->SetHoldDecayOn(true);
  {
    std::lock_guard<std::mutex> lock(mSpectrumMutex);
    std::copy_n(mAutoEQ->GetCentres(), SpectrumSnapshot::kBands, mSpectrum.freqs);
    std::copy_n(mAutoEQ->GetGains(), SpectrumSnapshot::kBands, mSpectrum.gains);
    mSpectrum.valid = true;
  }

  for (int c = 0; c < 2; ++c) {
    mFet[c].SetSampleRate(44100);
    mFet[c].SetAttack(1.0);
    mFet[c].SetRelease(0.0);
    mFet[c].SetRatioMode(4);
    mFet[c].SetOutputGain(1.0);
    mFet[c].SetInputGain(1.0);
    mBus[c].SetSampleRate(44100);
    mBus[c].SetRatioPreset(1);
    mBus[c].SetAttack(30.0);
    mBus[c].SetAutoRelease(true);
    mScratch[c].resize(static_cast<size_t>(mBlockSize), 0.0);
  }

  FillDefaultPresets(nullptr, 1);
  StartLearning();
}

// The tick reaches this class's members (spectrum, learning); it stops before any of them go.
TarnelPelvane::~TarnelPelvane() { StopQueueTimer(); }

std::string TarnelPelvane::SettingsFolderPath() const {
  fx::GrowString folder;
  fx::SettingsFolder(folder, kPluginName);
  return folder.Get();
}

void TarnelPelvane::SyncMembersFromParams() {
  for (int i = 0; i < kNumParams; ++i) OnParamValueChanged(i, fx::kOriginInit, -1);
}

void TarnelPelvane::OnParamValueChanged(int paramIdx, fx::ParamChangeOrigin, int) {
  const fx::IParam* p = GetParam(paramIdx);
  if (!p) return;
  const double v = p->Value();
  switch (paramIdx) {
    case kCompressionType: mCompressionType.store(static_cast<int>(v)); break;
    case kCompressionAmount: mCompressionAmount.store(v / 100.0); break;
    case kEQAmount:
      mEQAmount.store(v / 100.0);
      mEQAmountChanged.store(true);
      break;
    case kBypass: SetBypassed(v >= 0.5); break;
    case kOutputGain: mOutputGain.store(std::exp(v * kDbToLog)); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Block processing

void TarnelPelvane::ResetProcessing() {
  const int sr = RateAsInt(GetSampleRate());
  const int bs = GetBlockSize();
  const int ch = std::max(ConnectedChannelCount(fx::kBusOutput), ConnectedChannelCount(fx::kBusInput));
  if (mPrepared && sr == mSampleRate.load() && bs == mBlockSize && ch == mNumChans.load()) {
    ClearRunningState();
    return;
  }
  // Prepared only once every buffer below has its size: when memory runs out on the way, the next block
  // prepares again instead of running with buffers of the old size.
  mPrepared = false;

  mSampleRate.store(sr);
  mBlockSize = bs;
  if (ch > 0) mNumChans.store(std::min(ch, 2));

  for (auto& s : mScratch) s.resize(static_cast<size_t>(std::max(0, bs)), 0.0);
  for (auto& s : mCleanInput) s.resize(static_cast<size_t>(std::max(1, bs)), 0.0);
  mMonoCopy.resize(static_cast<size_t>(std::max(0, 2 * bs)), 0.0);

  for (auto& meter : mLoudnessMeters) meter.Prepare(sr, mNumChans.load());

  mNeedsReconfigure.store(true);

  mAutoEQ->SetSampleRate(sr);
  mAutoEQ->SetCorrectionOn(true);
  mAutoEQ->SetHoldDecayOn(true);

  mPowerTracker = 0.0;
  mPeakPowerTracker = 0.0;
  ClearRunningState();

  if (GetHost() == fx::kHostLogic) ChangeTailLength(kLogicTailLength);
  mPrepared = true;
}

void TarnelPelvane::ClearRunningState() {
  mOversampler.ClearFilters();
  mAutoEQ->ClearRunningState();
  for (int c = 0; c < 2; ++c) {
    mFet[c].ClearState();
    mBus[c].ClearState();
  }
}

void TarnelPelvane::ActivationChanged(bool) { mClearRequested.store(true); }

void TarnelPelvane::Reconfigure() {
  const int sr = mSampleRate.load();
  mOversampler.SetFactor(0);
  ChangeLatency(0);
  int m = 1;
  if (sr <= 88199) {
    mOversampler.SetFactor(1);
    ChangeLatency(kOversampleLatency);
    m = 2;
  }
  mOversampler.Reset(GetBlockSize());
  mOversampleMult.store(m);
  const int r = sr * m;
  mAutoEQ->SetSampleRate(r);
  for (int c = 0; c < 2; ++c) {
    mFet[c].SetSampleRate(r);
    mBus[c].SetSampleRate(r);
  }
  mNeedsReconfigure.store(false);
}

void TarnelPelvane::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  ScopedFlushDenormals noDenormals;
  // An empty block reads and writes nothing and moves no filter.
  if (nFrames <= 0 || !inputs || !outputs) return;
  const int outs = ConnectedChannelCount(fx::kBusOutput);
  if (outs == 0 || mBlockSize == 0 || mSampleRate.load() <= 0) return;

  if (outs != mNumChans.load()) {
    mNumChans.store(std::min(outs, 2));
    ResetProcessing();
  }
  // Rates are compared as whole Hz, as they are stored: a host rate such as 44100.5 Hz must not look like a
  // change on every block.
  if (!mPrepared || GetBlockSize() != mBlockSize || RateAsInt(GetSampleRate()) != mSampleRate.load()) ResetProcessing();
  if (mSampleRate.load() <= 0 || mBlockSize <= 0) return;
  if (mNeedsReconfigure.load()) Reconfigure();

  ApplyRestartRequest();
  if (mClearRequested.exchange(false)) ClearRunningState();

  // In slices of the prepared block size, which is also the slice the oversampler works in.
  const int chans = std::min(mNumChans.load(), 2);
  const int capacity = static_cast<int>(mCleanInput[0].size());
  for (int offset = 0; offset < nFrames; offset += capacity) {
    const int n = std::min(capacity, nFrames - offset);
    double* clean[2] = {nullptr, nullptr};
    double* outs[2] = {outputs[0] ? outputs[0] + offset : nullptr, outputs[1] ? outputs[1] + offset : nullptr};
    for (int c = 0; c < chans; ++c) {
      if (!inputs[c]) continue;
      clean[c] = mCleanInput[c].data();
      CopyAdmitted(inputs[c] + offset, clean[c], n);
    }
    mOversampler.Process(clean, outs, n, chans, 2,
                         [this](double** in, double** out, int k) { ProcessOversampled(in, out, k); });
  }

  const double gain = mOutputGain.load();
  if (gain != 1.0) {
    const int channels = mNumChans.load();
    for (int s = 0; s < nFrames; ++s)
      for (int c = 0; c < channels; ++c) outputs[c][s] *= gain;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The oversampled chain

void TarnelPelvane::ProcessOversampled(double** inputs, double** outputs, int n) {
  const int C = std::min(mNumChans.load(), 2);
  if (n <= 0) return;

  if (mEQAmountChanged.exchange(false)) mAutoEQ->SetAmount(mEQAmount.load() * 0.5, true);

  if (C >= 2) {
    if (mStraightforwardEQ) mAutoEQ->ProcessBandByBand(inputs, n);
    else mAutoEQ->Process(inputs, n);
  } else if (C == 1) {
    if (mMonoCopy.size() < static_cast<size_t>(n)) mMonoCopy.resize(static_cast<size_t>(n));
    std::copy_n(inputs[0], n, mMonoCopy.data());
    double* pair[2] = {inputs[0], mMonoCopy.data()};
    if (mStraightforwardEQ) mAutoEQ->ProcessBandByBand(pair, n);
    else mAutoEQ->Process(pair, n);
  }

  if (mSpectrumMutex.try_lock()) {
    std::copy_n(mAutoEQ->GetCentres(), SpectrumSnapshot::kBands, mSpectrum.freqs);
    std::copy_n(mAutoEQ->GetGains(), SpectrumSnapshot::kBands, mSpectrum.gains);
    mSpectrum.valid = true;
    mSpectrumMutex.unlock();
  }

  if (mIsLearning.load()) LearningStep(inputs, n, C);

  const int type = mCompressionType.load();
  const double amount = mCompressionAmount.load();
  if (type != 0) {
    if (amount <= 0.0) {
      for (int c = 0; c < C; ++c) {
        mBus[c].ResetMinGain();
        if (outputs[c] != inputs[c]) std::copy_n(inputs[c], n, outputs[c]);
      }
    } else {
      const double s = std::pow(amount, 0.5);
      mBusThresholdDB = mT4KBCLearnedThreshDB.load() * s;
      for (int c = 0; c < C; ++c) {
        mBus[c].SetThreshold(mBusThresholdDB);
        mBus[c].ResetMinGain();
        if (outputs[c] != inputs[c]) std::copy_n(inputs[c], n, outputs[c]);
      }
      if (mStraightforwardChain) {
        for (int c = 0; c < C; ++c) mBus[c].Process(outputs[c], n);
      } else if (C >= 2) {
        ProcessSideBySide(mBus[0], outputs[0], mBus[1], outputs[1], n);
      } else {
        mBus[0].ProcessFast(outputs[0], n);
      }
      const double makeUp = std::exp(s * -9.0 * kMakeUpPerAmount * kDbToLog);
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i) outputs[c][i] *= makeUp;
    }
  } else if (C > 0) {
    const double wet = amount * 0.5;
    const double dry = 1.0 - wet;
    const double inputGain = mT1176InputGain.load();
    for (int c = 0; c < C; ++c) {
      std::vector<double>& scratch = mScratch[c];
      if (scratch.size() != static_cast<size_t>(n)) scratch.resize(static_cast<size_t>(n));
      std::copy_n(inputs[c], n, scratch.data());
      mFet[c].SetInputGain(inputGain);
      mFet[c].SetOutputGain((1.0 / inputGain) * kSqrt10);
    }
    if (mStraightforwardChain) {
      for (int c = 0; c < C; ++c) mFet[c].Process(mScratch[c].data(), n);
    } else if (C >= 2) {
      ProcessSideBySide(mFet[0], mScratch[0].data(), mFet[1], mScratch[1].data(), n);
    } else {
      mFet[0].ProcessFast(mScratch[0].data(), n);
    }
    for (int c = 0; c < C; ++c) {
      const double* in = inputs[c];
      const double* wetPart = mScratch[c].data();
      double* out = outputs[c];
      for (int i = 0; i < n; ++i) out[i] = in[i] * dry + wetPart[i] * wet;
    }
  }

  double gr;
  if (type == 1) {
    gr = mBus[0].GetGain();
    if (C >= 2) gr = std::min(gr, mBus[1].GetGain());
  } else {
    gr = mFet[0].GetGain();
    if (C >= 2) gr = std::min(gr, mFet[1].GetGain());
  }
  mGainReductionDB.store(std::fabs(20.0 * std::log10(std::max(1e-9, std::fabs(gr)))));
}

void TarnelPelvane::LearningStep(double** inputs, int n, int C) {
  // Level gate: silence does not advance learning.
  double ms = 0.0;
  if (C > 0 && n > 0) {
    for (int c = 0; c < C; ++c)
      for (int s = 0; s < n; ++s) ms += inputs[c][s] * inputs[c][s];
    const int count = C * n;
    ms /= (count < 2) ? 1 : count;
  }
  if (Db(std::sqrt(ms)) <= -90.0) return;

  const double rate = static_cast<double>(mSampleRate.load()) * mOversampleMult.load();
  if (!(rate > 0.0)) return;
  const int64_t prev = mLearnedSampleCount.fetch_add(n);

  {
    const double k = mTrackerCoeff;
    double h = mPowerTracker;
    double g = mPeakPowerTracker;
    bool stop = false;
    for (int c = 0; c < C && !stop; ++c) {
      for (int s = 0; s < n; ++s) {
        const double x = inputs[c][s];
        const double p = std::max(1e-6, x * x);
        if (p < 0.001) {
          stop = true;
          break;
        }
        h = h + (p - h) * k;
        g = g + (p - g) * k;
        g = std::max(g, p);
        mPowerTracker = h;
        mPeakPowerTracker = g;
      }
    }
    // Admitted input keeps the tracked powers far below the limit; trackers beyond it (or no longer finite)
    // start over rather than hold learning at a level no signal has.
    if (!(mPowerTracker >= 0.0 && mPowerTracker <= tp_dsp::kPowerLimit) ||
        !(mPeakPowerTracker >= 0.0 && mPeakPowerTracker <= tp_dsp::kPowerLimit))
      mPowerTracker = mPeakPowerTracker = 0.0;
  }
  const double h = mPowerTracker;

  for (std::vector<double>& s : mScratch)
    if (s.size() != static_cast<size_t>(n)) s.resize(static_cast<size_t>(n));
  std::vector<double>& scratch = mScratch[0];
  std::copy_n(inputs[0], n, scratch.data());

  // The bus threshold starts from the tracked level. While it is unset, a call that tracked nothing (every
  // sample below the tracker's floor) has no level to start from, and a threshold from an empty tracker would
  // sit near -188 dB and mute the output: the start waits for a call with a level. Once set, the threshold
  // moves on every call. It stays within the range a restored state may hold, so saving and restoring never
  // change the sound.
  double thresh = mT4KBCLearnedThreshDB.load();
  const bool busStep = thresh != 0.0 || h > 0.0;
  if (busStep && thresh == 0.0) thresh = ClampThreshold(Db(std::sqrt(h)) - 8.0);

  double inputGain = mT1176InputGain.load();
  mFet[0].SetInputGain(inputGain);
  if (mStraightforwardChain) {
    mFet[0].Process(scratch.data(), n);
  } else if (busStep) {
    // The two models do not depend on each other: they run side by side.
    std::copy_n(inputs[0], n, mScratch[1].data());
    mBus[0].SetThreshold(thresh);
    mBus[0].ResetMinGain();
    ProcessSideBySide(mFet[0], scratch.data(), mBus[0], mScratch[1].data(), n);
  } else {
    mFet[0].ProcessFast(scratch.data(), n);
  }
  const double e = Db(mFet[0].GetGain()) + 19.0;
  const double dt = n / rate;
  mPidIntegral = std::clamp(mPidIntegral + e * dt, -24.0, 24.0);
  double u = (e - mPidPrevError) / dt * mPidKd + (mPidKp * e + mPidIntegral * mPidKi);
  u = std::clamp(u, -0.2, 0.2);
  inputGain = std::min(100.0, std::max(0.05, inputGain * std::exp(u * kDbToLog)));
  mT1176InputGain.store(inputGain);
  mPidPrevError = e;

  if (std::fabs(e) < 1.0) mInToleranceSamples += n;
  else mInToleranceSamples = 0;
  const bool converged = static_cast<double>(mInToleranceSamples) / rate >= mConvergeSeconds;
  mInputGainConverged.store(converged);

  mLevelHistory.push_back(h);
  if (mLevelHistory.size() > static_cast<size_t>(kHistoryLength)) mLevelHistory.erase(mLevelHistory.begin());
  const size_t m = mLevelHistory.size();
  double variance = std::nan("");
  if (m > 0) {
    double sum = 0.0;
    for (double v : mLevelHistory) sum += v;
    const double mean = sum / static_cast<double>(m);
    double sq = 0.0;
    for (double v : mLevelHistory) sq += (v - mean) * (v - mean);
    variance = sq / static_cast<double>(m);
  }
  const bool stable = m > 50 && variance < 0.1;
  mLevelHistoryStable.store(stable);

  if (busStep) {
    if (mStraightforwardChain) {
      std::copy_n(inputs[0], n, scratch.data());
      mBus[0].SetThreshold(thresh);
      mBus[0].ResetMinGain();
      mBus[0].Process(scratch.data(), n);
    }
    const double r = mBus[0].GetMinGainDb();
    if (!(std::fabs(r + 9.0) < 0.5)) thresh = ClampThreshold(thresh + (-9.0 - r) * 0.25);
    mT4KBCLearnedThreshDB.store(thresh);
  }
  if (!std::isfinite(mPidIntegral) || !std::isfinite(mPidPrevError)) mPidIntegral = mPidPrevError = 0.0;

  const double elapsed = static_cast<double>(prev + n) / rate;
  if (elapsed > mOversampleMult.load() * mLearningSecondsLimit || (converged && stable)) {
    mIsLearning.store(false);
    mT4KBCRMS.store(std::sqrt(mPowerTracker));
    mT4KBCPeak.store(std::sqrt(mPeakPowerTracker));
    mLearningJustFinished.store(true);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Learning start, restart and progress

void TarnelPelvane::StartLearning() {
  mIsLearning.store(true);
  mLearnedSampleCount.store(0);
  mT1176InputGain.store(1.0);
  mPidIntegral = 0.0;
  mPidPrevError = 0.0;
  mInToleranceSamples = 0;
  mT4KBCPeak.store(0.0);
  mT4KBCRMS.store(0.0);
  mLevelHistory.clear();
  mPowerTracker = mPeakPowerTracker = 0.0;
  for (int c = 0; c < 2; ++c) {
    mFet[c].SetInputGain(1.0);
    mBus[c].SetThreshold(0.0);
  }
  mT4KBCLearnedThreshDB.store(0.0);
}

void TarnelPelvane::RestartLearning() {
  // What the page reads is visible at once; the containers and models belong to the audio thread, which
  // resets them before its next block.
  mInputGainConverged.store(false);
  mLevelHistoryStable.store(false);
  mLearnedSampleCount.store(0);
  mRestartRequested.store(true);
  mIsLearning.store(true);
}

void TarnelPelvane::ApplyRestartRequest() {
  if (!mRestartRequested.exchange(false)) return;
  mIsLearning.store(true);
  mLearnedSampleCount.store(0);
  mT1176InputGain.store(1.0);
  mT4KBCPeak.store(0.0);
  mT4KBCRMS.store(0.0);
  mLevelHistory.clear();
  mPowerTracker = mPeakPowerTracker = 0.0;
  for (int c = 0; c < 2; ++c) {
    mFet[c].SetInputGain(1.0);
    mBus[c].SetThreshold(0.0);
  }
  mInputGainConverged.store(false);
  mLevelHistoryStable.store(false);
}

double TarnelPelvane::LearningProgress() const {
  const int mult = mOversampleMult.load();
  const int64_t rate = static_cast<int64_t>(mSampleRate.load()) * mult;
  const double seconds = rate > 0 ? static_cast<double>(mLearnedSampleCount.load()) / static_cast<double>(rate) : 0.0;
  const double limit = mult * mLearningSecondsLimit;
  double p = limit > 0.0 ? 100.0 * seconds / limit : 0.0;
  p = std::min(100.0, std::max(0.0, p));
  double pct = p * 0.7;
  if (mInputGainConverged.load()) pct += 15.0;
  if (mLevelHistoryStable.load()) pct += 15.0;
  return std::min(100.0, std::max(0.0, pct));
}

SpectrumSnapshot TarnelPelvane::Spectrum() {
  std::lock_guard<std::mutex> lock(mSpectrumMutex);
  return mSpectrum;
}

// ---------------------------------------------------------------------------------------------------------
// State document

bool TarnelPelvane::WriteStateChunk(fx::StateChunk& chunk) {
  try {
    std::vector<StateDocument::NamedValue> params;
    params.reserve(NParams());
    for (int i = 0; i < NParams(); ++i) params.push_back({GetParam(i)->Name(), GetParam(i)->Value()});
    StateDocument::LearnedValues learned;
    learned.isLearning = mIsLearning.load();
    learned.inputGain = mT1176InputGain.load();
    learned.learnedThreshDB = mT4KBCLearnedThreshDB.load();
    learned.peak = mT4KBCPeak.load();
    learned.rms = mT4KBCRMS.load();
    const std::string text = StateDocument::BuildText(params, learned);
    const int32_t n = static_cast<int32_t>(text.size());
    const int32_t before = chunk.Size();
    if (!chunk.Put(n) || !chunk.PutBytes(text.data(), n)) {
      chunk.Resize(before);
      return false;
    }
  } catch (...) {
    return false;
  }
  return chunk.Size() > 0;
}

namespace {
// The state document at startPos of chunk; a reader that throws counts as a damaged document.
StateDocument::ReadStatus ReadDocumentAt(const fx::StateChunk& chunk, int startPos, StateDocument::Content& content,
                                         int64_t& end) {
  try {
    return StateDocument::Read(chunk.Data(), chunk.Size(), startPos, content, &end);
  } catch (...) {
    return StateDocument::ReadStatus::Corrupt;
  }
}
}  // namespace

// The same reading as ReadStateChunk, stopping before anything is applied.
int TarnelPelvane::StateChunkEnd(const fx::StateChunk& chunk, int startPos) {
  StateDocument::Content content;
  int64_t end = -1;
  const StateDocument::ReadStatus status = ReadDocumentAt(chunk, startPos, content, end);
  if (status == StateDocument::ReadStatus::NotDocument) return ParamValuesEnd(chunk, startPos);
  if (status == StateDocument::ReadStatus::Corrupt) return -1;
  return static_cast<int>(end);
}

// The document's length and then the document; data that is no document is measured as plain values.
int TarnelPelvane::StateChunkNeeds(const fx::StateChunk& chunk, int startPos) {
  const int64_t end = StateDocument::NeededEnd(chunk.Data(), chunk.Size(), startPos);
  if (end < 0) return fx::IPluginBase::StateChunkNeeds(chunk, startPos);
  return static_cast<int>(std::min<int64_t>(end, INT32_MAX));
}

int TarnelPelvane::ReadStateChunk(const fx::StateChunk& chunk, int startPos) {
  StateDocument::Content content;
  int64_t end = -1;
  const StateDocument::ReadStatus status = ReadDocumentAt(chunk, startPos, content, end);
  if (status == StateDocument::ReadStatus::NotDocument) return ReadParamValues(chunk, startPos);
  // An intact length with a damaged text is our document gone bad: apply nothing rather than read its
  // bytes as parameter values.
  if (status == StateDocument::ReadStatus::Corrupt) return -1;

  for (const StateDocument::NamedValue& el : content.params) {
    for (int i = 0; i < NParams(); ++i) {
      fx::IParam* p = GetParam(i);
      if (el.name == p->Name()) p->Set(el.value);
    }
  }
  // Learned values are clamped to the ranges learning itself keeps to, so no restored document can drive the
  // compressors to inf or NaN.
  if (content.isLearning) {
    // The restored document decides; a restart still waiting for the audio thread would overwrite it.
    mRestartRequested.store(false);
    mIsLearning.store(*content.isLearning);
  }
  if (content.inputGain)
    mT1176InputGain.store(std::clamp(*content.inputGain, StateDocument::kMinInputGain, StateDocument::kMaxInputGain));
  if (content.peak) mT4KBCPeak.store(std::clamp(*content.peak, StateDocument::kMinLevel, StateDocument::kMaxLevel));
  if (content.rms) mT4KBCRMS.store(std::clamp(*content.rms, StateDocument::kMinLevel, StateDocument::kMaxLevel));
  if (content.learnedThreshDB)
    mT4KBCLearnedThreshDB.store(
        std::clamp(*content.learnedThreshDB, StateDocument::kMinThresholdDB, StateDocument::kMaxThresholdDB));

  for (int i = 0; i < NParams(); ++i) {
    OnParamValueChanged(i, fx::kOriginPresetRecall, -1);
    ReflectParamChange(i, fx::kOriginPresetRecall);
  }
  return static_cast<int>(end);
}

// ---------------------------------------------------------------------------------------------------------
// Preferences and user presets

bool TarnelPelvane::SavePreferences(const DisplayPreferences& prefs) {
  std::lock_guard<std::mutex> lock(mFileMutex);
  return Preferences::Save(SettingsFolderPath(), prefs);
}

void TarnelPelvane::ScanUserPresets() {
  const std::string folder = SettingsFolderPath();
  UserFiles::EnsureFolder(folder);
  mUserPresetNames.clear();
  std::vector<std::string> entries;
  // Regular files only: a folder, FIFO or device link named like a preset is no preset.
  if (!UserFiles::ListRegularFiles(folder, entries)) return;
  std::string preset;
  for (const std::string& name : entries) {
    if (PresetNameOfFile(name, preset)) mUserPresetNames.push_back(preset);
  }
}
