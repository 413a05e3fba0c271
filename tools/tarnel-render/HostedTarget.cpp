// The built VST 3 bundle, hosted as a VST 3 host hosts it: loaded through its factory, initialised, given
// buses and a processing set-up, given a saved state through a stream, activated, and fed host-sized blocks
// with the settings as parameter changes. What the summary reports comes from what such a host sees: the
// parameters through the controller, the latency from the processor and the learning results from the
// state document at the head of the component state.
#include <vst3host/Module.h>
#include <vst3host/Plugin.h>

#include <algorithm>

#include "RenderJob.h"
#include "SampleRateRange.h"
#include "StateDocument.h"

namespace {

using namespace vst3;

// The plug-in's parameter identifiers, and the bypass parameter its binding adds for hosts.
constexpr ParamID kTypeId = 0, kAmountId = 1, kEqId = 2, kGainId = 4;
constexpr ParamID kHostBypassId = 0x10000;

class HostedTarget : public RenderTarget {
 public:
  HostedTarget(const RenderOptions& o, int sampleRate, int channels) : mChannels(channels) {
    const std::string bundle = o.bundle.empty() ? DefaultBundlePath() : o.bundle;
    std::string error;
    mModule = vst3host::Module::Load(bundle, &error);
    if (!mModule) throw std::runtime_error("cannot load the VST 3 bundle '" + bundle + "': " + error);
    mPlugin = vst3host::Plugin::Create(*mModule, nullptr, &error, "tarnel-render");
    if (!mPlugin) throw std::runtime_error("'" + bundle + "' has no usable plug-in: " + error);
    if (mPlugin->Initialize() != kResultOk)
      throw std::runtime_error("the plug-in in '" + bundle + "' failed to initialise");
    if (!mPlugin->Controller()) throw std::runtime_error("the plug-in in '" + bundle + "' has no edit controller");
    // A mono file goes to a mono track, as a host arranges it; a plug-in that refuses gets stereo with the
    // channel doubled, and its left output is kept.
    if (mPlugin->SetBusArrangement(channels, channels) != kResultOk) {
      if (mPlugin->SetBusArrangement(2, 2) != kResultOk)
        throw std::runtime_error("the plug-in refuses " + std::string(channels == 1 ? "mono" : "stereo") + " buses");
      mBusChannels = 2;
    } else {
      mBusChannels = channels;
    }
    // A refused set-up names what was refused: the sample size when the plug-in says so, the rate when it lies
    // outside the plug-in's range.
    if (mPlugin->Setup(static_cast<double>(sampleRate), o.block, kSample64) != kResultOk) {
      if (mPlugin->Processor()->canProcessSampleSize(kSample64) != kResultOk)
        throw std::runtime_error("the plug-in in '" + bundle + "' refuses 64-bit processing");
      if (!fx::IsAcceptedSampleRate(sampleRate)) throw RefusedSampleRate(o, sampleRate);
      throw std::runtime_error("the plug-in in '" + bundle + "' refuses to process blocks of up to " +
                               std::to_string(o.block) + " samples at " + std::to_string(sampleRate) + " Hz");
    }
    if (!o.stateIn.empty() && !mPlugin->SetState(ReadStateFile(o.stateIn)))
      throw std::runtime_error("'" + o.stateIn + "' is not a TarnelPelvane state");
    if (mPlugin->SetActive(true) != kResultOk) throw std::runtime_error("the plug-in failed to activate");

    const bool fresh = o.stateIn.empty();
    if (o.haveType || fresh) Queue(kTypeId, o.type);
    if (o.haveAmount || fresh) Queue(kAmountId, o.amount);
    if (o.haveEq || fresh) Queue(kEqId, o.eq);
    if (o.haveGain || fresh) Queue(kGainId, o.gain);
    if (o.bypass || fresh) Queue(kHostBypassId, o.bypass ? 1.0 : 0.0);

    mContext.sampleRate = static_cast<double>(sampleRate);
    mContext.tempo = 120.0;
    mContext.timeSigNumerator = 4;
    mContext.timeSigDenominator = 4;
    if (mBusChannels != mChannels) mDiscarded.assign(static_cast<size_t>(o.block), 0.0);
  }

  ~HostedTarget() override {
    if (mPlugin) mPlugin->SetActive(false);
    mPlugin.reset();
    mModule.reset();
  }

  void Process(const double* const* in, double* const* out, int n) override {
    void* ins[2] = {const_cast<double*>(in[0]), const_cast<double*>(in[mChannels > 1 ? 1 : 0])};
    void* outs[2] = {out[0], mChannels > 1 ? out[1] : mDiscarded.data()};
    mContext.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid |
                     ProcessContext::kTimeSigValid;
    mContext.projectTimeSamples = mPosition;
    mContext.projectTimeMusic = static_cast<double>(mPosition) / mContext.sampleRate * mContext.tempo / 60.0;
    const tresult r = mPlugin->ProcessBlock(ins, mBusChannels, outs, mBusChannels, n, &mChanges, &mContext);
    if (r == kOutOfMemory)
      throw std::runtime_error("the plug-in ran out of memory in a block of " + std::to_string(n) + " samples");
    if (r != kResultOk) throw std::runtime_error("the plug-in refused a block of " + std::to_string(n) + " samples");
    mChanges.Clear();
    mPosition += n;
  }

  int Latency() override { return static_cast<int>(mPlugin->Processor()->getLatencySamples()); }

  // A host learns this only from the saved state; it is read between blocks until learning has ended.
  bool IsLearning() override {
    if (mLearningOver) return false;
    mLearningOver = !ReadDocument(SaveState()).isLearning.value_or(false);
    return !mLearningOver;
  }

  std::vector<uint8_t> SaveState() override {
    std::vector<uint8> state;
    if (!mPlugin->GetState(state)) throw std::runtime_error("the plug-in could not save its state");
    return state;
  }

  RenderReport Report() override {
    RenderReport r;
    r.type = Plain(kTypeId) >= 0.5 ? 1 : 0;
    r.amount = Plain(kAmountId);
    r.eq = Plain(kEqId);
    r.gainDB = Plain(kGainId);
    r.bypass = mPlugin->Controller()->getParamNormalized(kHostBypassId) >= 0.5;
    const StateDocument::Content doc = ReadDocument(SaveState());
    r.learningFinished = !doc.isLearning.value_or(false);
    r.fatInputGain = doc.inputGain.value_or(1.0);
    r.glueThresholdDB = doc.learnedThreshDB.value_or(0.0);
    r.latency = Latency();
    return r;
  }

 private:
  // A setting goes to the processor as a change at the first frame and to the controller, as a host sends
  // an edit to both.
  void Queue(ParamID id, double plain) {
    IEditController* c = mPlugin->Controller();
    const ParamValue v = id == kHostBypassId ? plain : c->plainParamToNormalized(id, plain);
    mChanges.Add(id, 0, v);
    c->setParamNormalized(id, v);
  }

  double Plain(ParamID id) {
    IEditController* c = mPlugin->Controller();
    return c->normalizedParamToPlain(id, c->getParamNormalized(id));
  }

  static StateDocument::Content ReadDocument(const std::vector<uint8_t>& state) {
    StateDocument::Content doc;
    int64_t end = 0;
    if (StateDocument::Read(state.data(), static_cast<int64_t>(state.size()), 0, doc, &end) !=
        StateDocument::ReadStatus::Document)
      throw std::runtime_error("the plug-in's state holds no state document");
    return doc;
  }

  std::unique_ptr<vst3host::Module> mModule;
  std::unique_ptr<vst3host::Plugin> mPlugin;
  vst3host::ParameterChanges mChanges{8, 4};
  ProcessContext mContext{};
  int mChannels = 2, mBusChannels = 2;
  int64 mPosition = 0;
  bool mLearningOver = false;
  std::vector<double> mDiscarded;  // the right output of a mono file on stereo buses
};

}  // namespace

bool HostedModeAvailable() { return true; }

std::string DefaultBundlePath() { return TARNEL_RENDER_BUNDLE; }

std::unique_ptr<RenderTarget> OpenHostedTarget(const RenderOptions& opt, int sampleRate, int channels) {
  return std::make_unique<HostedTarget>(opt, sampleRate, channels);
}
