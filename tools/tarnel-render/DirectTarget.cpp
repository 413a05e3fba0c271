// The in-process instance: the plug-in class on the minimal host binding, with its full analysis.
#include <algorithm>
#include <cstdio>

#include "RenderJob.h"
#include "SampleRateRange.h"
#include "StateLimits.h"
#include "TarnelPelvane.h"
#include "UserFiles.h"

namespace {

// Construction prepares the instance, restores an optional state and then applies the settings;
// Process keeps the deepest gain reduction seen for Report.
class DirectTarget : public RenderTarget {
 public:
  DirectTarget(const RenderOptions& o, int sampleRate, int channels)
      : mPlugin(NewPluginInstance(fx::InstanceInfo{})) {
    mPlugin->SetHostName("tarnel-render");
    mPlugin->SetConnections(channels, channels);
    // A failed Prepare is reported as a refused sample rate, with the rate and the accepted range.
    if (!mPlugin->Prepare(static_cast<double>(sampleRate), o.block)) throw RefusedSampleRate(o, sampleRate);
    if (!o.stateIn.empty()) {
      const std::vector<uint8_t> bytes = ReadStateFile(o.stateIn);
      if (!mPlugin->RestoreState(bytes.data(), bytes.size()))
        throw std::runtime_error("'" + o.stateIn + "' is not a TarnelPelvane state");
    }
    // Without a state file every setting is applied, so the options supply all values; with one,
    // only the settings given explicitly override it. Bypass is sent only when on or fresh, so a
    // restored state's bypass is not switched off.
    const bool fresh = o.stateIn.empty();
    if (o.haveType || fresh) Set(TarnelPelvane::kCompressionType, o.type);
    if (o.haveAmount || fresh) Set(TarnelPelvane::kCompressionAmount, o.amount);
    if (o.haveEq || fresh) Set(TarnelPelvane::kEQAmount, o.eq);
    if (o.haveGain || fresh) Set(TarnelPelvane::kOutputGain, o.gain);
    if (o.bypass || fresh) Set(TarnelPelvane::kBypass, o.bypass ? 1.0 : 0.0);
  }

  void Process(const double* const* in, double* const* out, int n) override {
    mPlugin->ProcessDouble(in, out, n);
    // A running maximum over all blocks, starting from 0.
    mMaxGainReduction = std::max(mMaxGainReduction, mPlugin->GainReductionDB());
  }
  int Latency() override { return mPlugin->GetLatency(); }
  bool IsLearning() override { return mPlugin->IsLearning(); }

  std::vector<uint8_t> SaveState() override {
    std::vector<uint8_t> state;
    if (!mPlugin->SaveState(state)) throw std::runtime_error("the plug-in could not save its state");
    return state;
  }

  RenderReport Report() override {
    RenderReport r;
    // The type is reported as 0 or 1 by rounding at 0.5.
    r.type = mPlugin->GetParam(TarnelPelvane::kCompressionType)->Value() >= 0.5 ? 1 : 0;
    r.amount = mPlugin->GetParam(TarnelPelvane::kCompressionAmount)->Value();
    r.eq = mPlugin->GetParam(TarnelPelvane::kEQAmount)->Value();
    r.gainDB = mPlugin->GetParam(TarnelPelvane::kOutputGain)->Value();
    r.bypass = mPlugin->IsBypassed();
    r.learningFinished = !mPlugin->IsLearning();
    r.fatInputGain = mPlugin->LearnedInputGain();
    r.glueThresholdDB = mPlugin->LearnedThresholdDB();
    r.latency = mPlugin->GetLatency();
    r.bands = mPlugin->Spectrum();
    r.maxGainReductionDB = mMaxGainReduction;
    return r;
  }

 private:
  // The plain value is mapped into the parameter's 0..1 range: for a range of -12 to 12, a value
  // of 6 becomes 18 / 24 = 0.75.
  void Set(int idx, double value) {
    const fx::IParam* param = mPlugin->GetParam(idx);
    mPlugin->SetParamFromHost(idx, (value - param->Min()) / (param->Max() - param->Min()));
  }

  std::unique_ptr<TarnelPelvane> mPlugin;
  double mMaxGainReduction = 0.0;
};

}  // namespace

std::vector<uint8_t> ReadStateFile(const std::string& path) {
  std::string bytes;
  // The size limit is the largest state allowed; the message gives it in whole MiB by integer
  // division.
  if (!UserFiles::ReadFile(path, static_cast<size_t>(fx::kMaxStateBytes), bytes))
    throw std::runtime_error("cannot read state file '" + path + "': missing, unreadable or larger than the " +
                             std::to_string(fx::kMaxStateBytes / (1024 * 1024)) + " MiB a state may hold");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::runtime_error RefusedSampleRate(const RenderOptions& opt, int sampleRate) {
  char range[64];
  std::snprintf(range, sizeof range, "%.0f to %.0f Hz", fx::kMinSampleRate, fx::kMaxSampleRate);
  const std::string of = opt.in.empty() ? std::string("the input") : "'" + opt.in + "'";
  // Unusable input, as a file the tool cannot read.
  return std::runtime_error("the plug-in refuses " + std::to_string(sampleRate) + " Hz, the sample rate of " + of +
                            " (it takes " + range + ")");
}

std::unique_ptr<RenderTarget> OpenDirectTarget(const RenderOptions& opt, int sampleRate, int channels) {
  return std::make_unique<DirectTarget>(opt, sampleRate, channels);
}
