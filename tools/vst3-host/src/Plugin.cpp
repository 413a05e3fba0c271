#include <vst3host/Plugin.h>

#include <algorithm>

#include <vst3/MemoryStream.h>

namespace vst3host {

std::unique_ptr<Plugin> Plugin::Create(Module& module, const ClassDescription* cls, std::string* error,
                                       const std::string& hostName) {
  std::vector<ClassDescription> classes = module.Classes();
  const ClassDescription* chosen = cls;
  if (!chosen) {
    for (const auto& c : classes)
      if (c.category == kVstAudioEffectClass) {
        chosen = &c;
        break;
      }
  }
  if (!chosen) {
    if (error) *error = "no audio module class in the factory";
    return nullptr;
  }
  std::unique_ptr<Plugin> p(new Plugin);
  p->mHost = Ptr<HostApplication>::Adopt(new HostApplication(hostName));
  p->mHandler = Ptr<ComponentHandler>::Adopt(new ComponentHandler);
  IPluginFactory* f = module.Factory();
  if (auto f3 = QueryInterface<IPluginFactory3>(f)) f3->setHostContext(static_cast<IHostApplication*>(p->mHost.Get()));
  tresult r = f->createInstance(chosen->cid.Data(), IComponent::iid.Data(), p->mComponent.OutVoid());
  if (r != kResultOk || !p->mComponent) {
    if (error) *error = "createInstance(IComponent) failed: " + std::to_string(r);
    return nullptr;
  }
  p->mProcessor = QueryInterface<IAudioProcessor>(p->mComponent.Get());
  if (!p->mProcessor) {
    if (error) *error = "component has no IAudioProcessor";
    return nullptr;
  }
  // A single-component plug-in answers IEditController itself; otherwise create its controller class.
  p->mController = QueryInterface<IEditController>(p->mComponent.Get());
  if (!p->mController) {
    p->mSingle = false;
    char cid[16];
    if (p->mComponent->getControllerClassId(cid) == kResultOk)
      f->createInstance(cid, IEditController::iid.Data(), p->mController.OutVoid());
  }
  return p;
}

Plugin::~Plugin() {
  if (mActive) SetActive(false);
  if (mInitialized) {
    if (mController) {
      mController->setComponentHandler(nullptr);
      if (!mSingle) mController->terminate();
    }
    if (mComponent) mComponent->terminate();
  }
  mController.Reset();
  mProcessor.Reset();
  mComponent.Reset();
}

tresult Plugin::Initialize() {
  FUnknown* context = static_cast<IHostApplication*>(mHost.Get());
  tresult r = mComponent->initialize(context);
  if (r != kResultOk) return r;
  mInitialized = true;
  if (mController && !mSingle) {
    if (mController->initialize(context) != kResultOk) mController.Reset();
  }
  if (mController) mController->setComponentHandler(mHandler.Get());
  // Hosts activate the default-active buses; do the same so a plug-in that waits for it gets it.
  for (MediaType t : {kAudio, kEvent})
    for (BusDirection d : {kInput, kOutput})
      for (int32 i = 0, n = mComponent->getBusCount(t, d); i < n; ++i) {
        BusInfo info{};
        if (mComponent->getBusInfo(t, d, i, info) == kResultOk && (info.flags & BusInfo::kDefaultActive))
          mComponent->activateBus(t, d, i, 1);
      }
  return kResultOk;
}

tresult Plugin::SetBusArrangement(int32 inChannels, int32 outChannels) {
  auto arr = [](int32 ch) { return ch == 1 ? SpeakerArr::kMono : ch == 2 ? SpeakerArr::kStereo : SpeakerArr::kEmpty; };
  SpeakerArrangement in = arr(inChannels), out = arr(outChannels);
  return mProcessor->setBusArrangements(inChannels ? &in : nullptr, inChannels ? 1 : 0, outChannels ? &out : nullptr,
                                        outChannels ? 1 : 0);
}

tresult Plugin::Setup(double sampleRate, int32 maxBlock, int32 sampleSize, int32 processMode) {
  ProcessSetup s{processMode, sampleSize, maxBlock, sampleRate};
  tresult r = mProcessor->setupProcessing(s);
  if (r == kResultOk) mSetup = s;
  return r;
}

tresult Plugin::SetActive(bool on) {
  tresult r = kResultOk;
  if (on) {
    r = mComponent->setActive(1);
    mProcessor->setProcessing(1);
  } else {
    mProcessor->setProcessing(0);
    r = mComponent->setActive(0);
  }
  mActive = on;
  return r;
}

tresult Plugin::ProcessBlock(void* const* in, int32 inChannels, void* const* out, int32 outChannels, int32 n,
                             IParameterChanges* changes, ProcessContext* context, IEventList* events) {
  AudioBusBuffers inBus{};
  AudioBusBuffers outBus{};
  inBus.numChannels = inChannels;
  outBus.numChannels = outChannels;
  // The same storage serves both sample sizes; the set-up decides how the plug-in reads it.
  inBus.channelBuffers32 = reinterpret_cast<Sample32**>(const_cast<void**>(in));
  outBus.channelBuffers32 = reinterpret_cast<Sample32**>(const_cast<void**>(out));
  ProcessData data{};
  data.processMode = mSetup.processMode;
  data.symbolicSampleSize = mSetup.symbolicSampleSize;
  data.numSamples = n;
  data.numInputs = inChannels ? 1 : 0;
  data.numOutputs = outChannels ? 1 : 0;
  data.inputs = inChannels ? &inBus : nullptr;
  data.outputs = outChannels ? &outBus : nullptr;
  data.inputParameterChanges = changes;
  data.inputEvents = events;
  data.processContext = context;
  return mProcessor->process(data);
}

bool Plugin::Render(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int32 block,
                    const std::vector<ParamPoint>& points) {
  return RenderAny(in, out, block, points);
}

bool Plugin::Render(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int32 block,
                    const std::vector<ParamPoint>& points) {
  return RenderAny(in, out, block, points);
}

template <class T>
bool Plugin::RenderAny(const std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int32 block,
                       const std::vector<ParamPoint>& points) {
  if (in.empty() || out.empty() || block <= 0) return false;
  const int64 frames = static_cast<int64>(in[0].size());
  for (const auto& ch : in)
    if (static_cast<int64>(ch.size()) != frames) return false;
  const auto inCh = static_cast<int32>(in.size());
  const auto outCh = static_cast<int32>(out.size());
  for (auto& o : out) o.assign(static_cast<size_t>(frames), T(0));
  block = std::min(block, mSetup.maxSamplesPerBlock);
  // The plug-in gets buffers of the sample size it was set up for; the caller's are converted when they
  // differ.
  const bool wide = mSetup.symbolicSampleSize == kSample64;
  constexpr bool callerWide = sizeof(T) == sizeof(double);
  const bool convert = wide != callerWide;
  std::vector<std::vector<double>> in64(convert && wide ? in.size() : 0, std::vector<double>(static_cast<size_t>(block)));
  std::vector<std::vector<double>> out64(convert && wide ? out.size() : 0, std::vector<double>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> in32(convert && !wide ? in.size() : 0, std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> out32(convert && !wide ? out.size() : 0, std::vector<float>(static_cast<size_t>(block)));
  std::vector<void*> inPtr(in.size()), outPtr(out.size());
  ParameterChanges changes(static_cast<int32>(std::max<size_t>(points.size(), 1)), 16);
  ProcessContext ctx{};
  ctx.sampleRate = mSetup.sampleRate;
  ctx.tempo = 120.0;
  ctx.timeSigNumerator = 4;
  ctx.timeSigDenominator = 4;
  size_t nextPoint = 0;
  std::vector<ParamPoint> sorted = points;
  std::stable_sort(sorted.begin(), sorted.end(), [](const ParamPoint& a, const ParamPoint& b) { return a.frame < b.frame; });
  for (int64 pos = 0; pos < frames; pos += block) {
    const auto n = static_cast<int32>(std::min<int64>(block, frames - pos));
    changes.Clear();
    while (nextPoint < sorted.size() && sorted[nextPoint].frame < pos + n) {
      const ParamPoint& p = sorted[nextPoint++];
      changes.Add(p.id, static_cast<int32>(std::max<int64>(0, p.frame - pos)), p.value);
    }
    ctx.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid |
                ProcessContext::kTimeSigValid;
    ctx.projectTimeSamples = pos;
    ctx.projectTimeMusic = static_cast<double>(pos) / mSetup.sampleRate * ctx.tempo / 60.0;
    for (int32 c = 0; c < inCh; ++c) {
      const auto ci = static_cast<size_t>(c);
      const T* src = in[ci].data() + pos;
      if (!convert) {
        inPtr[ci] = const_cast<T*>(src);
      } else if (wide) {
        std::copy(src, src + n, in64[ci].begin());
        inPtr[ci] = in64[ci].data();
      } else {
        for (int32 i = 0; i < n; ++i) in32[ci][static_cast<size_t>(i)] = static_cast<float>(src[i]);
        inPtr[ci] = in32[ci].data();
      }
    }
    for (int32 c = 0; c < outCh; ++c) {
      const auto ci = static_cast<size_t>(c);
      outPtr[ci] = !convert ? static_cast<void*>(out[ci].data() + pos)
                   : wide   ? static_cast<void*>(out64[ci].data())
                            : static_cast<void*>(out32[ci].data());
    }
    if (ProcessBlock(inPtr.data(), inCh, outPtr.data(), outCh, n, &changes, &ctx) != kResultOk) return false;
    if (convert)
      for (int32 c = 0; c < outCh; ++c)
        for (int32 i = 0; i < n; ++i) {
          const auto ci = static_cast<size_t>(c);
          out[ci][static_cast<size_t>(pos + i)] =
              wide ? static_cast<T>(out64[ci][static_cast<size_t>(i)]) : static_cast<T>(out32[ci][static_cast<size_t>(i)]);
        }
  }
  return true;
}

template bool Plugin::RenderAny(const std::vector<std::vector<float>>&, std::vector<std::vector<float>>&, int32,
                                const std::vector<ParamPoint>&);
template bool Plugin::RenderAny(const std::vector<std::vector<double>>&, std::vector<std::vector<double>>&, int32,
                                const std::vector<ParamPoint>&);

bool Plugin::GetState(std::vector<uint8>& out) {
  auto stream = Ptr<MemoryStream>::Adopt(new MemoryStream);
  if (mComponent->getState(stream.Get()) != kResultOk) return false;
  out = stream->Bytes();
  return true;
}

bool Plugin::SetState(const std::vector<uint8>& data) {
  auto stream = Ptr<MemoryStream>::Adopt(new MemoryStream(data));
  if (mComponent->setState(stream.Get()) != kResultOk) return false;
  if (mController) {
    auto again = Ptr<MemoryStream>::Adopt(new MemoryStream(data));
    mController->setComponentState(again.Get());
  }
  return true;
}

std::vector<ParameterInfo> Plugin::Parameters() {
  std::vector<ParameterInfo> out;
  if (!mController) return out;
  for (int32 i = 0, n = mController->getParameterCount(); i < n; ++i) {
    ParameterInfo info{};
    if (mController->getParameterInfo(i, info) == kResultOk) out.push_back(info);
  }
  return out;
}

tresult Plugin::SetParamNormalized(ParamID id, ParamValue v) {
  return mController ? mController->setParamNormalized(id, v) : kNotInitialized;
}

}  // namespace vst3host
