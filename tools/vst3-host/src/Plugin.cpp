/*
 * Wraps one audio-effect instance from a loaded Module. It creates the component, its audio
 * processor and its edit controller, then takes them through the host lifecycle: Initialize, bus
 * arrangement, Setup, SetActive, rendering and Terminate. The flags mInitialized,
 * mControllerInitialized, mHandlerSet and mActive record which steps succeeded, so Terminate and
 * the destructor undo only those steps. mSetup keeps the last ProcessSetup the processor accepted,
 * and ProcessBlock and RenderAny read the mode, sample size, block limit and rate from it. Setup
 * must therefore succeed before rendering. GetState, SetState and Parameters work through the
 * component and controller over MemoryStream.
 */
#include <vst3host/Plugin.h>

#include <algorithm>
#include <new>

#include <vst3/MemoryStream.h>

namespace vst3host {

namespace {

// Whether a call's result says it failed; when it does, error names the call and the result.
bool Failed(tresult r, const char* call, std::string* error) {
  // Only kResultOk counts as success; kResultFalse or any other code is a failure.
  if (r == kResultOk) return false;
  if (error) *error = std::string(call) + " failed: " + std::to_string(r);
  return true;
}

}  // namespace

std::unique_ptr<Plugin> Plugin::Create(Module& module, const ClassDescription* cls, std::string* error,
                                       const std::string& hostName) {
  std::string why;
  // Classes gets an error pointer, so a class the factory cannot describe fails Create instead of
  // being skipped.
  std::vector<ClassDescription> classes = module.Classes(&why);
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  const ClassDescription* chosen = cls;
  if (!chosen) {
    // With no class given, the first class whose category equals kVstAudioEffectClass is chosen;
    // chosen then points into the local classes vector and is used only inside this function.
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
  // Only a factory that answers IPluginFactory3 gets the host context, and a failure to take it
  // aborts Create.
  if (auto f3 = QueryInterface<IPluginFactory3>(f)) {
    if (Failed(f3->setHostContext(static_cast<IHostApplication*>(p->mHost.Get())), "IPluginFactory3::setHostContext",
               error))
      return nullptr;
  }
  tresult r = f->createInstance(chosen->cid.Data(), IComponent::iid.Data(), p->mComponent.OutVoid());
  // A successful result that still leaves the pointer null also counts as a failure.
  if (r != kResultOk || !p->mComponent) {
    if (error) *error = "createInstance(IComponent) failed: " + std::to_string(r);
    return nullptr;
  }
  p->mProcessor = QueryInterface<IAudioProcessor>(p->mComponent.Get());
  if (!p->mProcessor) {
    if (error) *error = "component has no IAudioProcessor";
    return nullptr;
  }
  // A single-component plug-in answers IEditController itself; otherwise create its controller class. A
  // component that names no controller class has none.
  p->mController = QueryInterface<IEditController>(p->mComponent.Get());
  if (!p->mController) {
    // Only a separate controller object gets its own initialize and terminate calls, which
    // Initialize and Terminate decide by mSingle.
    p->mSingle = false;
    char cid[16];
    // When the component names no controller class, mController stays null: Parameters returns
    // nothing and SetParamNormalized returns kNotInitialized.
    if (p->mComponent->getControllerClassId(cid) == kResultOk) {
      r = f->createInstance(cid, IEditController::iid.Data(), p->mController.OutVoid());
      if (r != kResultOk || !p->mController) {
        if (error) *error = "createInstance(IEditController) failed: " + std::to_string(r);
        return nullptr;
      }
    }
  }
  return p;
}

Plugin::~Plugin() {
  // Processing is deactivated before termination, and the interfaces are released controller
  // first, component last.
  if (mActive) SetActive(false);
  Terminate();
  mController.Reset();
  mProcessor.Reset();
  mComponent.Reset();
}

tresult Plugin::Initialize(std::string* error) {
  FUnknown* context = static_cast<IHostApplication*>(mHost.Get());
  tresult r = mComponent->initialize(context);
  // Once the component is initialized, mInitialized stays set even if a later step fails, so
  // Terminate still tears the component down.
  if (Failed(r, "IComponent::initialize", error)) return r;
  mInitialized = true;
  // A single-component controller is the component itself, which was initialized above, so only a
  // separate controller is initialized here.
  if (mController && !mSingle) {
    r = mController->initialize(context);
    if (Failed(r, "IEditController::initialize", error)) return r;
    mControllerInitialized = true;
  }
  // The handler is set for both kinds of controller, and mHandlerSet lets Terminate detach it.
  if (mController) {
    r = mController->setComponentHandler(mHandler.Get());
    if (Failed(r, "IEditController::setComponentHandler", error)) return r;
    mHandlerSet = true;
  }
  // Hosts activate the default-active buses; do the same so a plug-in that waits for it gets it.
  for (MediaType t : {kAudio, kEvent})
    for (BusDirection d : {kInput, kOutput})
      for (int32 i = 0, n = mComponent->getBusCount(t, d); i < n; ++i) {
        // Buses are walked for audio and event, input and output. A getBusInfo or activateBus
        // failure aborts Initialize with the buses before it already active.
        BusInfo info{};
        r = mComponent->getBusInfo(t, d, i, info);
        if (Failed(r, "IComponent::getBusInfo", error)) return r;
        if (!(info.flags & BusInfo::kDefaultActive)) continue;
        r = mComponent->activateBus(t, d, i, 1);
        if (Failed(r, "IComponent::activateBus", error)) return r;
      }
  return kResultOk;
}

tresult Plugin::Terminate(std::string* error) {
  // A second call, or a call before Initialize, returns kResultOk without touching the plug-in.
  if (!mInitialized) return kResultOk;
  mInitialized = false;
  // Every step is taken whatever the one before returned: a plug-in half torn down is worse than one that
  // complained. The first failure is the one reported.
  tresult first = kResultOk;
  auto note = [&](tresult r, const char* call) {
    if (first == kResultOk && Failed(r, call, error)) first = r;
  };
  // The handler is detached before the controller is terminated, and the controller is terminated
  // before the component.
  if (mController && mHandlerSet)
    note(mController->setComponentHandler(nullptr), "IEditController::setComponentHandler");
  if (mController && mControllerInitialized) note(mController->terminate(), "IEditController::terminate");
  note(mComponent->terminate(), "IComponent::terminate");
  mHandlerSet = mControllerInitialized = false;
  return first;
}

tresult Plugin::SetBusArrangement(int32 inChannels, int32 outChannels) {
  // Only 1 and 2 channels have a named arrangement; any other count, for example 6, is sent as
  // kEmpty. A count of 0 sends no bus on that side.
  auto arr = [](int32 ch) { return ch == 1 ? SpeakerArr::kMono : ch == 2 ? SpeakerArr::kStereo : SpeakerArr::kEmpty; };
  SpeakerArrangement in = arr(inChannels), out = arr(outChannels);
  return mProcessor->setBusArrangements(inChannels ? &in : nullptr, inChannels ? 1 : 0, outChannels ? &out : nullptr,
                                        outChannels ? 1 : 0);
}

tresult Plugin::Setup(double sampleRate, int32 maxBlock, int32 sampleSize, int32 processMode) {
  // The aggregate order is mode, sample size, block limit, rate. mSetup changes only when the
  // processor accepts, so a refused setup keeps the previous one.
  ProcessSetup s{processMode, sampleSize, maxBlock, sampleRate};
  tresult r = mProcessor->setupProcessing(s);
  if (r == kResultOk) mSetup = s;
  return r;
}

tresult Plugin::SetActive(bool on, std::string* error) {
  // A processor that needs no word of it answers setProcessing with kNotImplemented: no failure.
  auto setProcessing = [&](TBool state) {
    const tresult r = mProcessor->setProcessing(state);
    return r == kNotImplemented ? kResultOk : r;
  };
  if (on) {
    const tresult r = mComponent->setActive(1);
    if (Failed(r, "IComponent::setActive(true)", error)) return r;
    // mActive is set before setProcessing, so a failed setProcessing still leaves the destructor
    // to deactivate the component.
    mActive = true;
    const tresult processing = setProcessing(1);
    Failed(processing, "IAudioProcessor::setProcessing(true)", error);
    return processing;
  }
  // Both are asked whatever the first says; the first failure is the one reported.
  const tresult processing = setProcessing(0);
  const tresult active = mComponent->setActive(0);
  mActive = false;
  if (Failed(processing, "IAudioProcessor::setProcessing(false)", error)) return processing;
  Failed(active, "IComponent::setActive(false)", error);
  return active;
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
  // At most one bus per side; a count of 0 passes no bus and a null pointer.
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
                    const std::vector<ParamPoint>& points, std::string* error) {
  return RenderAny(in, out, block, points, error);
}

bool Plugin::Render(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int32 block,
                    const std::vector<ParamPoint>& points, std::string* error) {
  return RenderAny(in, out, block, points, error);
}

// What throws here is the host's own memory running out: the plug-in's calls let nothing out.
template <class T>
bool Plugin::RenderAny(const std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int32 block,
                       const std::vector<ParamPoint>& points, std::string* error) try {
  auto stop = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The channel count and length come from in; out is resized to match, so its prior contents are
  // discarded.
  if (in.empty() || out.empty() || block <= 0) return stop("the host was given no channels or no block length");
  const int64 frames = static_cast<int64>(in[0].size());
  for (const auto& ch : in)
    if (static_cast<int64>(ch.size()) != frames) return stop("the host was given channels of unequal lengths");
  const auto inCh = static_cast<int32>(in.size());
  const auto outCh = static_cast<int32>(out.size());
  for (auto& o : out) o.assign(static_cast<size_t>(frames), T(0));
  // The block is clamped to the set-up limit; for example, a 1024 request with a
  // maxSamplesPerBlock of 512 processes 512 frames per call.
  block = std::min(block, mSetup.maxSamplesPerBlock);
  // The plug-in gets buffers of the sample size it was set up for; the caller's are converted when they
  // differ.
  const bool wide = mSetup.symbolicSampleSize == kSample64;
  constexpr bool callerWide = sizeof(T) == sizeof(double);
  // For example, float buffers with a 64-bit setup give wide true and callerWide false, so only
  // in64 and out64 are allocated, each block-sized and reused for every block.
  const bool convert = wide != callerWide;
  std::vector<std::vector<double>> in64(convert && wide ? in.size() : 0, std::vector<double>(static_cast<size_t>(block)));
  std::vector<std::vector<double>> out64(convert && wide ? out.size() : 0, std::vector<double>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> in32(convert && !wide ? in.size() : 0, std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> out32(convert && !wide ? out.size() : 0, std::vector<float>(static_cast<size_t>(block)));
  std::vector<void*> inPtr(in.size()), outPtr(out.size());
  // Room for every point in one queue: a point that found none would be dropped unseen.
  const auto room = static_cast<int32>(std::max<size_t>(points.size(), 1));
  ParameterChanges changes(room, room);
  ProcessContext ctx{};
  ctx.sampleRate = mSetup.sampleRate;
  ctx.tempo = 120.0;
  ctx.timeSigNumerator = 4;
  ctx.timeSigDenominator = 4;
  size_t nextPoint = 0;
  std::vector<ParamPoint> sorted = points;
  // A stable sort keeps points for the same frame in the order given, so the later one is added
  // last.
  std::stable_sort(sorted.begin(), sorted.end(), [](const ParamPoint& a, const ParamPoint& b) { return a.frame < b.frame; });
  // For example, 48000 frames in blocks of 512 make 93 full blocks and a last block of n = 384.
  for (int64 pos = 0; pos < frames; pos += block) {
    const auto n = static_cast<int32>(std::min<int64>(block, frames - pos));
    changes.Clear();
    // Every point before the end of this block is delivered at its offset in the block. Only a
    // negative frame, possible only in the first block, is clamped to 0, and points at or past the
    // last frame are never sent.
    while (nextPoint < sorted.size() && sorted[nextPoint].frame < pos + n) {
      const ParamPoint& p = sorted[nextPoint++];
      if (!changes.Add(p.id, static_cast<int32>(std::max<int64>(0, p.frame - pos)), p.value))
        return stop("the host found no room for a change of parameter " + std::to_string(p.id));
    }
    ctx.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid |
                ProcessContext::kTimeSigValid;
    ctx.projectTimeSamples = pos;
    // Music time is in quarter notes at the fixed tempo of 120; for example, pos 48000 at 48000 Hz
    // gives 1 s, which is 2.0.
    ctx.projectTimeMusic = static_cast<double>(pos) / mSetup.sampleRate * ctx.tempo / 60.0;
    for (int32 c = 0; c < inCh; ++c) {
      const auto ci = static_cast<size_t>(c);
      const T* src = in[ci].data() + pos;
      if (!convert) {
        // Without conversion the plug-in reads the caller's samples in place, starting at pos.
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
      // Without conversion the plug-in writes straight into out at pos; otherwise it writes into
      // scratch that is copied back below.
      outPtr[ci] = !convert ? static_cast<void*>(out[ci].data() + pos)
                   : wide   ? static_cast<void*>(out64[ci].data())
                            : static_cast<void*>(out32[ci].data());
    }
    const tresult r = ProcessBlock(inPtr.data(), inCh, outPtr.data(), outCh, n, &changes, &ctx);
    if (Failed(r, "IAudioProcessor::process", error)) {
      // The frame of the failing block is appended, and out keeps whatever the earlier blocks
      // produced.
      if (error)
        *error += (r == kOutOfMemory ? " (the plug-in ran out of memory)" : std::string()) + " in the block at frame " +
                  std::to_string(pos);
      return false;
    }
    // Only the n frames of this block are copied back, because the scratch buffers hold one block.
    if (convert)
      for (int32 c = 0; c < outCh; ++c)
        for (int32 i = 0; i < n; ++i) {
          const auto ci = static_cast<size_t>(c);
          out[ci][static_cast<size_t>(pos + i)] =
              wide ? static_cast<T>(out64[ci][static_cast<size_t>(i)]) : static_cast<T>(out32[ci][static_cast<size_t>(i)]);
        }
  }
  return true;
} catch (const std::bad_alloc&) {
  // Should the message itself find no memory, that goes on up as running out of memory, which it is.
  if (error) *error = "the host ran out of memory for the render";
  return false;
}

// Explicit instantiations, because the template is defined only in this file and both Render
// overloads call it.
template bool Plugin::RenderAny(const std::vector<std::vector<float>>&, std::vector<std::vector<float>>&, int32,
                                const std::vector<ParamPoint>&, std::string*);
template bool Plugin::RenderAny(const std::vector<std::vector<double>>&, std::vector<std::vector<double>>&, int32,
                                const std::vector<ParamPoint>&, std::string*);

bool Plugin::GetState(std::vector<uint8>& out, std::string* error) {
  // Each save uses a fresh stream, so out receives only this call's bytes.
  auto stream = Ptr<MemoryStream>::Adopt(new MemoryStream);
  if (Failed(mComponent->getState(stream.Get()), "IComponent::getState", error)) return false;
  out = stream->Bytes();
  return true;
}

bool Plugin::SetState(const std::vector<uint8>& data, std::string* error) {
  auto stream = Ptr<MemoryStream>::Adopt(new MemoryStream(data));
  if (Failed(mComponent->setState(stream.Get()), "IComponent::setState", error)) return false;
  if (mController) {
    // A controller that does not follow the component's state says so with kNotImplemented: no failure.
    auto again = Ptr<MemoryStream>::Adopt(new MemoryStream(data));
    const tresult r = mController->setComponentState(again.Get());
    if (r != kNotImplemented && Failed(r, "IEditController::setComponentState", error)) return false;
  }
  return true;
}

std::vector<ParameterInfo> Plugin::Parameters(std::string* error) {
  std::vector<ParameterInfo> out;
  if (!mController) return out;
  for (int32 i = 0, n = mController->getParameterCount(); i < n; ++i) {
    ParameterInfo info{};
    // On a failure the parameters read so far are returned with *error set, so callers test the
    // error rather than the list.
    if (Failed(mController->getParameterInfo(i, info), "IEditController::getParameterInfo", error)) return out;
    out.push_back(info);
  }
  return out;
}

tresult Plugin::SetParamNormalized(ParamID id, ParamValue v) {
  return mController ? mController->setParamNormalized(id, v) : kNotInitialized;
}

}  // namespace vst3host
