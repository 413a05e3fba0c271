#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AutoGainLUFSShortTerm.h"
#include "BusCompressor.h"
#include "DisplayPreferences.h"
#include "FetCompressor.h"
#include "LearningState.h"
#include "OversamplingEngine.h"
#include "SpectrumSnapshot.h"
#include "TarnelBinding.h"  // from the binding folder of the build target: defines TarnelPelvaneBinding
#include "autoEQ31Bands.h"

// The numbers that tag the plug-in's own messages to and from its page.
namespace EditorMessageTag {
constexpr int PlugInfo = -2;
constexpr int Spectrum = 90;
constexpr int UserPresetList = 200;
constexpr int SaveFailed = 201;  // {"what": "preset" | "preferences", "reason": "name" | "write", "name": ...}
constexpr int LearningDone = -900;
constexpr int LearningProgress = -901;
constexpr int GainReduction = 108;  // a control tag
constexpr int FactoryPreset = 100;
constexpr int LoadUserPreset = 101;
constexpr int SaveUserPreset = 102;
constexpr int Preferences = 999;
constexpr int SetLearning = -900;
constexpr int EditorSize = -99;
}  // namespace EditorMessageTag

// The automatic mix-bus processor: a 31-band automatic equaliser, a FAT or GLUE compressor and an output
// gain, run at twice the host rate below 88.2 kHz. It learns its input when created and on request.
class TarnelPelvane : public TarnelPelvaneBinding, public LearningState {
 public:
  enum Param { kCompressionType = 0, kCompressionAmount, kEQAmount, kBypass, kOutputGain, kNumParams };

  static constexpr const char* kPluginName = "TarnelPelvane";
  static constexpr int kOversampleLatency = 5;

  explicit TarnelPelvane(const fx::InstanceInfo& info);
  ~TarnelPelvane() override;

  // Editor delegate hooks.
  void OnEditorOpened() override;
  void OnEditorClosed() override;
  void OnParamValueChanged(int paramIdx, fx::ParamChangeOrigin source, int sampleOffset) override;
  void ReflectParamChange(int paramIdx, fx::ParamChangeOrigin source) override {}
  bool OnEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;

  // Plug-in base hooks.
  bool WriteStateChunk(fx::StateChunk& chunk) override;
  int ReadStateChunk(const fx::StateChunk& chunk, int startPos) override;
  int StateChunkEnd(const fx::StateChunk& chunk, int startPos) override;
  int StateChunkNeeds(const fx::StateChunk& chunk, int startPos) override;

  // API base hook.
  void IdleTick() override;

  // Processing frame hooks.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void ResetProcessing() override;
  // A host's deactivate and activate clear the running state of filters and compressors before the next
  // block, as its reset path does; learned values and band gains stay.
  void ActivationChanged(bool active) override;

  // Learning. StartLearning runs at once (construction, before any audio); RestartLearning may come from
  // the user-interface thread while audio runs, so it only marks learning as running and hands the rest
  // over to the audio thread, which applies it before its next block.
  void StartLearning();
  void RestartLearning();
  void StopLearning() { mIsLearning.store(false); }

  // Whether the file is written.
  bool SavePreferences(const DisplayPreferences& prefs);
  void ScanUserPresets();

  // Read-outs for hosts, tools and tests (any thread).
  bool IsLearning() const { return mIsLearning.load(); }
  double LearnedInputGain() const { return mT1176InputGain.load(); }
  double LearnedThresholdDB() const { return mT4KBCLearnedThreshDB.load(); }
  double GainReductionDB() const { return mGainReductionDB.load(); }
  int OversampleMultiplier() const { return mOversampleMult.load(); }
  double LearningProgress() const;
  SpectrumSnapshot Spectrum();
  const DisplayPreferences& DisplayPrefs() const { return mDisplayPrefs; }
  const std::vector<std::string>& UserPresetNames() const { return mUserPresetNames; }
  std::string SettingsFolderPath() const;

  // Runs the equaliser band by band instead of its faster side-by-side form; both give identical output.
  // For checks that the fast path changes nothing.
  void UseStraightforwardEqualiser(bool on) { mStraightforwardEQ = on; }
  // Runs the whole chain in its straightforward form: the equaliser band by band, each compressor model on its
  // own, the oversampler channel by channel. For checks that the fast paths change no output bit.
  void UseStraightforwardChain(bool on) {
    mStraightforwardEQ = on;
    mStraightforwardChain = on;
    mOversampler.UseStraightforward(on);
  }

 protected:
  void ProcessOversampled(double** inputs, double** outputs, int n);

 private:
  void Reconfigure();
  void ClearRunningState();
  void ApplyRestartRequest();
  void LearningStep(double** inputs, int n, int channels);
  void SyncMembersFromParams();
  void SendAllValuesToPage();
  void SendUserPresetList();
  void SendJsonToPage(int msgTag, const std::string& text);
  std::string UserPresetPath(const std::string& name) const;
  bool SaveUserPreset(const std::string& name);
  void SendSaveFailed(const char* what, const std::string* name, const char* reason);

  std::atomic<int> mNumChans{2};
  int mBlockSize = 512;
  std::atomic<int> mSampleRate{44100};
  std::atomic<int> mOversampleMult{1};
  std::atomic<bool> mNeedsReconfigure{true};
  std::atomic<bool> mEditorOpen{false};
  std::atomic<double> mOutputGain{1.0};
  std::vector<std::string> mUserPresetNames;
  std::mutex mFileMutex;
  OversamplingEngine mOversampler{0, true, 4, 2};
  DisplayPreferences mDisplayPrefs{0, 0.0, -120};
  std::unique_ptr<autoEQ31Bands> mAutoEQ;
  std::vector<double> mMonoCopy;
  std::array<FetCompressor, 2> mFet;
  std::array<BusCompressor, 2> mBus;
  std::atomic<int> mCompressionType{0};
  std::atomic<double> mCompressionAmount{0.0};
  std::atomic<double> mEQAmount{1.0};
  std::atomic<bool> mEQAmountChanged{true};
  std::array<std::vector<double>, 2> mScratch;
  // The host's input with every sample that is not admitted (not finite, or at or beyond the input limit)
  // replaced by silence.
  std::array<std::vector<double>, 2> mCleanInput;
  std::atomic<bool> mClearRequested{false};
  std::array<AutoGainLUFSShortTerm, 2> mLoudnessMeters;
  std::atomic<bool> mLearningJustFinished{false};
  std::atomic<bool> mInputGainConverged{false};
  std::atomic<bool> mLevelHistoryStable{false};
  std::mutex mSpectrumMutex;
  SpectrumSnapshot mSpectrum;
  std::atomic<double> mGainReductionDB{0.0};

  // A restart asked for by the page, waiting for the audio thread.
  std::atomic<bool> mRestartRequested{false};
  // The first ResetProcessing always takes over the host's settings, also when they equal the
  // construction values.
  bool mPrepared = false;
  bool mStraightforwardEQ = false;
  bool mStraightforwardChain = false;
};

// The plug-in factory: creates instances one at a time across the process.
TarnelPelvane* NewPluginInstance(const fx::InstanceInfo& info);
