#include "IFxVST3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <vst3/HostApplication.h>
#include <vst3/StringConvert.h>

#include "HostId.h"
#include "IFxVST3View.h"
#include "ParamChangeOrigin.h"
#include "StateChunk.h"
#include "StateLimits.h"

namespace fx {

IFxVST3::IFxVST3(const PluginSetup& setup)
    : IFxAPIBase(setup, kApiVST3), IFxVST3ProcessorBase(setup, *this) {
  BindController(*this, parameters);
  // The 50 ms user-interface tick; it also tells the host what the audio side changed (latency), so the
  // host never hears of it from the audio thread.
  mTimer.reset(Timer::Schedule(
      [this](Timer& timer) {
        AnnounceHostChanges();
        TimerTick(timer);
      },
      kTickPeriodMs));
}

IFxVST3::~IFxVST3() { StopQueueTimer(); }

vst3::tresult IFxVST3::queryInterface(const char* iid, void** obj) {
  if (!obj) return vst3::kInvalidArgument;
  if (vst3::AnswerInterface<vst3::IMidiMapping>(iid, this, obj) ||
      vst3::AnswerInterface<vst3::ChannelContext::IInfoListener>(iid, this, obj))
    return vst3::kResultOk;
  return vst3::SingleComponentEffect::queryInterface(iid, obj);
}

vst3::tresult IFxVST3::SetUpComponent(vst3::FUnknown* context) {
  if (vst3::SingleComponentEffect::initialize(context) != vst3::kResultOk) return vst3::kResultFalse;
  SetUpBuses(*this);
  SetUpParameters(*this, GetPluginType() == 1, HasMidiInput());
  if (GetHost() == kHostUninit) {
    if (auto app = vst3::QueryInterface<vst3::IHostApplication>(context)) {
      vst3::String128 name16{};
      if (app->getName(name16) == vst3::kResultOk) {
        name16[127] = 0;
        char name[128];
        vst3::Utf16ToUtf8(name16, 128, name, sizeof name);
        IdentifyHost(name, 0);
      }
    }
  }
  HandleHostKnown();
  OnAllParamsChanged(kOriginInit);
  mInitialized.store(true);
  return vst3::kResultOk;
}

vst3::tresult IFxVST3::TearDownComponent() {
  mInitialized.store(false);
  mBypassParameter = nullptr;  // the container frees it
  return vst3::SingleComponentEffect::terminate();
}

vst3::tresult IFxVST3::setActive(vst3::TBool state) {
  return vst3::GuardedCall([&] {
    ActivationChanged(state != 0);
    return vst3::kResultOk;
  });
}

vst3::tresult IFxVST3::WriteComponentState(vst3::IBStream* state) {
  if (!state) return vst3::kInvalidArgument;
  // Before initialize and after terminate the component is not set up: a host that saves or restores then
  // must hear that nothing was saved or restored.
  if (!mInitialized.load()) return vst3::kNotInitialized;
  StateChunk chunk;
  if (!WriteStateChunk(chunk)) return vst3::kResultFalse;
  // A write the stream did not take completely is a failed save, not a silently truncated one.
  auto put = [state](const void* data, vst3::int32 size) {
    vst3::int32 written = 0;
    return size == 0 || (state->write(const_cast<void*>(data), size, &written) == vst3::kResultOk && written == size);
  };
  const vst3::int32 bypass = IsBypassed() ? 1 : 0;
  const vst3::uint8 flag[4] = {static_cast<vst3::uint8>(bypass), 0, 0, 0};
  if (!put(chunk.Data(), chunk.Size()) || !put(flag, 4)) return vst3::kResultFalse;
  return vst3::kResultOk;
}

vst3::tresult IFxVST3::ReadComponentState(vst3::IBStream* state) {
  if (!state) return vst3::kInvalidArgument;
  if (!mInitialized.load()) return vst3::kNotInitialized;
  // The plug-in's data starts where the stream stands now, which need not be the stream's start.
  vst3::int64 start = -1;
  if (state->tell(&start) != vst3::kResultOk) start = -1;

  // The state is the plug-in's chunk and the bypass field behind it, and the cap bounds the two together.
  // Only they are read: the chunk as far as the plug-in's own measure says it reaches (a length, then what
  // it counts), then the field, each in as few reads as the stream allows; what the host keeps behind them
  // is never asked for. Nothing beyond one byte past the cap is read, which is enough to know a state is
  // too large.
  StateChunk chunk;
  const bool keepReadingAfterFailure = GetHost() == kHostWaveLab;
  bool ended = false;
  bool lastReadFailed = false;
  auto readUpTo = [&](int64_t end) {
    end = std::min<int64_t>(end, int64_t{kMaxStateBytes} + 1);
    while (!ended && chunk.Size() < end) {
      const vst3::int32 have = chunk.Size();
      const vst3::int32 want = static_cast<vst3::int32>(end - have);
      if (!chunk.Resize(have + want)) return false;
      vst3::int32 got = 0;
      const vst3::tresult r = state->read(chunk.Data() + have, want, &got);
      got = std::clamp<vst3::int32>(got, 0, want);  // never trust a count beyond the buffer
      chunk.Resize(have + got);
      lastReadFailed = r != vst3::kResultOk;
      if (got <= 0 || (lastReadFailed && !keepReadingAfterFailure)) ended = true;
    }
    return true;
  };
  while (true) {
    const int needs = StateChunkNeeds(chunk, 0);
    if (needs <= chunk.Size() || ended) break;
    if (!readUpTo(needs) || chunk.Size() > kMaxStateBytes) return vst3::kResultFalse;
  }

  // Whether the state is taken is settled before anything is applied, so a refused state leaves the
  // parameters, the learned values, the bypass flag and the controller exactly as they were.
  const int pos = StateChunkEnd(chunk, 0);
  if (pos < 0 || pos > chunk.Size()) return vst3::kResultFalse;
  if (!readUpTo(int64_t{pos} + 4) || chunk.Size() > kMaxStateBytes) return vst3::kResultFalse;
  const int rest = chunk.Size() - pos;
  // A bypass field cut short is damage. A state that ends where the field would begin reads as bypass off,
  // unless the stream reported its last read as failed.
  if ((rest > 0 && rest < 4) || (rest == 0 && lastReadFailed)) return vst3::kResultFalse;
  vst3::int32 bypass = 0;
  if (rest >= 4) {
    const vst3::uint8* b = chunk.Data() + pos;
    bypass = static_cast<vst3::int32>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<vst3::uint32>(b[3]) << 24));
  }
  // The field holds 0 or 1 as written; any other number is data that is not this plug-in's state.
  if (bypass != 0 && bypass != 1) return vst3::kResultFalse;

  // The reader agreed to the state above; should it still fail, what it applied is undone.
  const bool wasBypassed = IsBypassed();
  if (!ReadMeasuredStateChunk(chunk, pos)) {
    SetBypassed(wasBypassed);
    return vst3::kResultFalse;
  }
  // Leave the stream after this plug-in's data, for hosts that keep more behind it. A measure that asked for
  // more than the state turned out to hold (a length the stream could not fill) read past it; that is given
  // back.
  const int stateEnd = pos + (rest >= 4 ? 4 : 0);
  if (start >= 0 && chunk.Size() > stateEnd) state->seek(start + stateEnd, vst3::kIBSeekSet, nullptr);

  // The restored bypass reaches the audio as well as the host's bypass parameter.
  SetBypassed(bypass != 0);
  PushValuesToController(*this, bypass != 0 ? 1 : 0);
  OnStateRestored();
  return vst3::kResultOk;
}

vst3::tresult IFxVST3::setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                          vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) {
  return vst3::GuardedCall([&] {
    return ApplyBusArrangements(*this, inputs, numIns, outputs, numOuts) ? vst3::kResultOk : vst3::kResultFalse;
  });
}

vst3::tresult IFxVST3::canProcessSampleSize(vst3::int32 size) {
  return AcceptsSampleSize(size) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::uint32 IFxVST3::getLatencySamples() { return static_cast<vst3::uint32>(std::max(GetLatency(), 0)); }

vst3::uint32 IFxVST3::getTailSamples() {
  const int tail = GetTailLength();
  if (tail == 0x7FFFFFFF) return vst3::kInfiniteTail;
  return static_cast<vst3::uint32>(std::max(tail, 0));
}

vst3::tresult IFxVST3::SetUpProcessing(vst3::ProcessSetup& setup) {
  if (vst3::IsNullRef(&setup)) return vst3::kInvalidArgument;
  return PrepareProcessing(setup, processSetup) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult IFxVST3::setProcessing(vst3::TBool state) {
  return vst3::GuardedCall([&] {
    ChangeProcessingState(state != 0);
    return vst3::kResultOk;
  });
}

vst3::tresult IFxVST3::ProcessHostBlock(vst3::ProcessData& data) {
  if (vst3::IsNullRef(&data)) return vst3::kInvalidArgument;
  // Without buses nothing would be written; the host must hear so rather than play what its buffers held.
  if (!mInitialized.load()) return vst3::kNotInitialized;
  return RunProcessCall(data, processSetup, *this,
                        Queues{mMidiToUIQueue, mMidiFromUIQueue, mSysExFromUIQueue, mSysExScratch});
}

vst3::ParamValue IFxVST3::getParamNormalized(vst3::ParamID id) {
  return vst3::SingleComponentEffect::getParamNormalized(id);
}

vst3::tresult IFxVST3::setParamNormalized(vst3::ParamID id, vst3::ParamValue value) {
  return vst3::GuardedCall([&] {
    const bool ok = ApplyControllerParamValue(*this, id, value);
    AnnounceHostChanges();
    return ok ? vst3::kResultOk : vst3::kResultFalse;
  });
}

vst3::IPlugView* IFxVST3::createView(vst3::FIDString name) {
  if (!name || !HasUI() || std::strcmp(name, vst3::kEditorViewType) != 0) return nullptr;
  // No memory for a view: the host gets none, as for a view type this plug-in lacks.
  auto* view = new (std::nothrow) IFxVST3View<IFxVST3>(*this);
  if (!view) return nullptr;
  addRef();  // released by the view's destructor
  mView = view;
  return view;
}

vst3::tresult IFxVST3::getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::TChar* name) {
  if (listId != kProgramListId || NPresets() <= 0) return vst3::kResultFalse;
  if (!name) return vst3::kInvalidArgument;
  return vst3::GuardedCall([&] {
    const char* text = PresetNameAt(programIndex);
    vst3::Utf8ToUtf16(text ? text : "", name, 128);
    return vst3::kResultOk;
  });
}

vst3::tresult IFxVST3::getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel, vst3::CtrlNumber controller,
                                                   vst3::ParamID& id) {
  if (busIndex != 0 || channel > 0 || channel < 0 || controller < 0 || controller >= kMidiControllersPerChannel ||
      vst3::IsNullRef(&id))
    return vst3::kResultFalse;
  id = kMidiControllerFirstId + static_cast<vst3::ParamID>(channel * kMidiControllersPerChannel + controller);
  return vst3::kResultOk;
}

void IFxVST3::ReportAllParamsToHost() {
  for (int i = 0; i < NParams(); ++i) {
    IParam* param = GetParam(i);
    vst3::Parameter* object = parameters.getParameter(static_cast<vst3::ParamID>(i));
    if (param && object) object->setNormalized(NormalizedForEditor(*param, param->Value()));
  }
  startGroupEdit();
  IFxAPIBase::ReportAllParamsToHost();
  finishGroupEdit();
}

void IFxVST3::SetParamValueFromUI(int paramIdx, double normalized) {
  if (!std::isfinite(normalized)) return;  // the host, the controller and the plug-in all keep their value
  if (vst3::Parameter* object = parameters.getParameter(static_cast<vst3::ParamID>(paramIdx)))
    object->setNormalized(normalized);
  IFxAPIBase::ApplyUIParamValue(paramIdx, normalized);
  if (IParam* param = GetParam(paramIdx)) {
    const double value = IFxVST3Parameter::ValueOf(*param, normalized);
    if (!std::isnan(value)) param->Set(value);
  }
  ReflectParamChange(paramIdx, kOriginUI);
}

void IFxVST3::NotifyParamDetailsChanged() {
  if (getComponentHandler()) restartComponent(vst3::kParamTitlesChanged);
}

void IFxVST3::ReadTrackColor(int& red, int& green, int& blue) {
  red = static_cast<int>((mChannelColor >> 16) & 0xFF);
  green = static_cast<int>((mChannelColor >> 8) & 0xFF);
  blue = static_cast<int>(mChannelColor & 0xFF);
}

bool IFxVST3::RequestEditorResize(int width, int height) {
  if (!HasUI()) return true;
  if ((width != mEditorWidth || height != mEditorHeight) && mView) {
    // Only a view that still exists and has a frame can be resized; otherwise just the size is kept.
    auto* view = static_cast<IFxVST3View<IFxVST3>*>(mView);
    if (vst3::IPlugFrame* frame = view->getFrame()) {
      vst3::ViewRect rect{0, 0, width, height};
      frame->resizeView(mView, &rect);
    }
  }
  mEditorWidth = width;
  mEditorHeight = height;
  return true;
}

void IFxVST3::ChangeLatency(int samples) {
  IFxProcessor::ChangeLatency(samples);
  mLatencyChanged.store(true);
}

void IFxVST3::AnnounceHostChanges() {
  if (getComponentHandler() && mLatencyChanged.exchange(false)) restartComponent(vst3::kLatencyChanged);
}

}  // namespace fx
