#include "IFxAAX.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <aax/AAX_Controller.h>

#include "AAX_CIFxTaperDelegate.h"
#include "HostId.h"
#include "IFxAAXView_Interface.h"
#include "ParamChangeOrigin.h"

namespace fx {

namespace {

// The parameter number an identifier text stands for: "1" is parameter 0. -1 for anything else.
int ParamIndexOf(const char* id, int nParams) {
  if (!id || !*id) return -1;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(id, &end, 10);
  if (errno != 0 || end == id || *end != '\0' || v < 1 || v > nParams) return -1;
  return int(v - 1);
}

}  // namespace

IFxAAX::IFxAAX(const PluginSetup& setup) : IFxAPIBase(setup, kApiAAX), IFxProcessor(setup) {
  ConnectChannels(kBusInput, 0, NChannels(kBusInput), true);
  ConnectChannels(kBusOutput, 0, NChannels(kBusOutput), true);
  ChangeBlockSize(512);
  MakeLatencyDelay();
  mSideChainChannel = MostChannelsOnBus(kBusInput, 0);
  // The 50 ms user-interface tick; it also tells the host what the render side changed (latency).
  mTimer.reset(Timer::Schedule(
      [this](Timer& timer) {
        AnnounceHostChanges();
        TimerTick(timer);
      },
      kTickPeriodMs));
}

IFxAAX::~IFxAAX() {
  // The tick reaches this object's members.
  StopQueueTimer();
  mParamIds.Clear(true);
}

const char* IFxAAX::ParamIdentifier(int paramIdx) const {
  const GrowString* id = mParamIds.Get(paramIdx);
  return id ? id->Get() : nullptr;
}

AAX_Result IFxAAX::CreateAAXParameters() {
  // Settled before anything is made, so a refused instance holds no parameters. A host that cannot tell its
  // rate leaves the frame's.
  AAX_CSampleRate rate = 0.0f;
  const bool rateKnown = mController && mController->GetSampleRate(&rate) == AAX_SUCCESS;
  if (rateKnown && !SetSampleRate(double(rate))) return AAX_ERROR_INVALID_ARGUMENT;

  if (GetHost() == kHostUninit) IdentifyHost("ProTools", 0);

  char bypassId[64] = {};
  GetMasterBypassParameter(bypassId, sizeof bypassId);
  auto* bypass = new AAX_CParameter<bool>(bypassId, "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                          AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
  bypass->SetNumberOfSteps(2);
  bypass->SetType(AAX_eParameterType_Discrete);
  mParameterManager.AddParameter(bypass);
  mBypassParam = bypass;

  for (int i = 0; i < NParams(); ++i) {
    auto* id = new GrowString();
    id->Printf(16, "%i", i + 1);
    mParamIds.Add(id);
    const IParam* p = GetParam(i);
    if (!p) continue;
    const bool automatable = !p->HasFlag(IParam::kFlagCannotAutomate);
    AAX_IParameter* made = nullptr;
    switch (p->GetKind()) {
      case IParam::kTypeDouble: {
        auto* param = new AAX_CParameter<double>(
            id->Get(), p->Name(), p->Default(), AAX_CIFxTaperDelegate<double>(*p),
            AAX_CUnitDisplayDelegateDecorator<double>(AAX_CNumberDisplayDelegate<double, 2>(), p->UnitLabel()),
            automatable);
        param->SetNumberOfSteps(128);
        param->SetType(AAX_eParameterType_Continuous);
        made = param;
        break;
      }
      case IParam::kTypeInt: {
        auto* param = new AAX_CParameter<int32_t>(
            id->Get(), p->Name(), int32_t(p->Default()),
            AAX_CLinearTaperDelegate<int32_t>(int32_t(p->Min()), int32_t(p->Max())),
            AAX_CUnitDisplayDelegateDecorator<int32_t>(AAX_CNumberDisplayDelegate<int32_t, 0>(), p->UnitLabel()),
            automatable);
        param->SetNumberOfSteps(128);
        param->SetType(AAX_eParameterType_Continuous);
        made = param;
        break;
      }
      case IParam::kTypeBool:
      case IParam::kTypeEnum: {
        std::map<int32_t, std::string> texts;
        for (int t = 0; t < p->ValueTextCount(); ++t) {
          double value = 0.0;
          const char* text = p->ValueTextAt(t, &value);
          texts.emplace(int32_t(value), text ? text : "");  // a value already listed keeps its first text
        }
        const int32_t lo = int32_t(p->Min()), hi = int32_t(p->Max());
        auto* param = new AAX_CParameter<int32_t>(id->Get(), p->Name(), int32_t(p->Default()),
                                                  AAX_CLinearTaperDelegate<int32_t>(lo, hi),
                                                  AAX_CStringDisplayDelegate<int32_t>(std::move(texts)), automatable);
        // A list without value texts still has one step per value of its range, never none: a host cannot
        // step through a discrete parameter with 0 steps.
        const int32_t valueCount = hi >= lo ? hi - lo + 1 : 1;
        param->SetNumberOfSteps(std::max<int32_t>(p->ValueTextCount(), valueCount));
        param->SetType(AAX_eParameterType_Discrete);
        made = param;
        break;
      }
      default: break;
    }
    if (made) mParameterManager.AddParameter(made);
  }

  // The parameters start from what the plug-in holds now, which a state restored before initialisation may
  // have changed from the defaults.
  for (int i = 0; i < NParams(); ++i) {
    if (AAX_IParameter* param = mParameterManager.GetParameterByID(ParamIdentifier(i)))
      param->UpdateNormalizedValue(GetParam(i)->GetNormalized());
  }

  // Prepared for the channels of this component, so the plug-in measures a mono track as mono.
  if (mController) {
    AAX_EStemFormat in = AAX_eStemFormat_None, out = AAX_eStemFormat_None;
    if (mController->GetInputStemFormat(&in) == AAX_SUCCESS && mController->GetOutputStemFormat(&out) == AAX_SUCCESS &&
        in != AAX_eStemFormat_None && out != AAX_eStemFormat_None) {
      ConnectChannels(kBusInput, 0, NChannels(kBusInput), false);
      ConnectChannels(kBusInput, 0, AAX_STEM_FORMAT_CHANNEL_COUNT(in), true);
      ConnectChannels(kBusOutput, 0, NChannels(kBusOutput), false);
      ConnectChannels(kBusOutput, 0, AAX_STEM_FORMAT_CHANNEL_COUNT(out), true);
    }
  }
  ResetProcessing();
  return AAX_SUCCESS;
}

AAX_Result IFxAAX::ApplyHostParamValue(const char* id, double normalizedValue, AAX_EUpdateSource source) {
  return AAX_GuardedCall([&]() -> AAX_Result {
    AAX_IParameter* param = mParameterManager.GetParameterByID(id);
    if (!param) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (std::isnan(normalizedValue)) return AAX_ERROR_INVALID_ARGUMENT;
    param->UpdateNormalizedValue(normalizedValue);
    const int i = ParamIndexOf(id, NParams());
    if (i >= 0) {
      GetParam(i)->SetNormalized(normalizedValue);
      ForwardParamToUI(i, normalizedValue, true);
      OnParamValueChanged(i, kOriginHost, -1);
    }
    const AAX_Result r = mPacketDispatcher.SetDirty(id);
    CountPlugInChange();
    AnnounceHostChanges();
    return r;
  });
}

void IFxAAX::BeginParamGesture(int paramIdx) {
  if (const char* id = ParamIdentifier(paramIdx)) TouchParameter(id);
}

void IFxAAX::EndParamGesture(int paramIdx) {
  if (const char* id = ParamIdentifier(paramIdx)) ReleaseParameter(id);
}

void IFxAAX::SendParamToHost(int paramIdx, double normalized) {
  if (!ClampForHost(normalized)) return;
  if (const char* id = ParamIdentifier(paramIdx)) SetParameterNormalizedValue(id, normalized);
}

void IFxAAX::ChangeLatency(int samples) {
  IFxProcessor::ChangeLatency(samples);
  // The render thread only leaves the number; the main thread tells the host.
  mLatencyToAnnounce.store(samples, std::memory_order_release);
}

void IFxAAX::AnnounceHostChanges() {
  const int latency = mLatencyToAnnounce.exchange(-1, std::memory_order_acq_rel);
  if (latency >= 0 && mController) mController->SetSignalLatency(latency);
}

bool IFxAAX::EmitMidiMessage(const MidiMessage& message) {
  mMidiOut.Insert(message);
  return true;
}

void IFxAAX::ReadTrackName(GrowString& name) {
  name.Set(mTrackName.Get());
  if (std::strcmp(name.Get(), mTrackName.Get()) != 0) name.Clear();
}

bool IFxAAX::RequestEditorResize(int width, int height) {
  if (!HasUI()) return true;
  IFxAAXView_Interface* view = QueryAAXView();
  if (view && (width != mEditorWidth || height != mEditorHeight) && view->mViewContainer) {
    AAX_Point size;
    size.vert = float(height);
    size.horz = float(width);
    view->mViewContainer->SetViewSize(size);
  }
  mEditorWidth = width;
  mEditorHeight = height;
  return true;
}

AAX_Result IFxAAX::OnAAXNotification(AAX_CTypeID type, const void* data, uint32_t size) {
  if (type == AAX_eNotificationEvent_EnteringOfflineMode) {
    SetRenderingOffline(true);
  } else if (type == AAX_eNotificationEvent_ExitingOfflineMode) {
    SetRenderingOffline(false);
  } else if (type == AAX_eNotificationEvent_TrackNameChanged && data) {
    const auto* text = static_cast<const AAX_IString*>(data);
    const char* name = text->Get();
    mTrackName.Set(name ? name : "");
  }
  return AAX_CEffectParameters::NotificationReceived(type, data, size);
}

// ---- State chunk ----

bool IFxAAX::WriteHostState(StateChunk& chunk) {
  chunk.Clear();
  return WriteStateChunk(chunk) && chunk.Size() > 0 && chunk.Size() <= kMaxStateBytes;
}

AAX_Result IFxAAX::HostChunkIDAt(int32_t index, AAX_CTypeID* id) {
  if (!id) return AAX_ERROR_NULL_ARGUMENT;
  if (index != 0) {
    *id = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *id = AAX_CTypeID(UniqueId());
  return AAX_SUCCESS;
}

AAX_Result IFxAAX::HostChunkSize(AAX_CTypeID id, uint32_t* size) {
  if (!size) return AAX_ERROR_NULL_ARGUMENT;
  *size = 0;
  if (id != AAX_CTypeID(UniqueId())) return AAX_ERROR_INVALID_CHUNK_ID;
  StateChunk chunk;
  if (!WriteHostState(chunk)) return AAX_ERROR_INVALID_CHUNK_ID;
  mSizedState.Swap(chunk);
  mSizedBytes = mSizedState.Size();
  *size = uint32_t(mSizedBytes);
  return AAX_SUCCESS;
}

AAX_Result IFxAAX::FillHostChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) {
  if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
  if (id != AAX_CTypeID(UniqueId())) return AAX_ERROR_INVALID_CHUNK_ID;
  // The host made room for the size it was last told. The state may have grown since (learning moves on
  // between the two calls); then the state as it was sized goes out, never more bytes than there is room.
  if (mSizedBytes < 0) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  StateChunk now;
  const StateChunk* out = nullptr;
  if (WriteHostState(now) && now.Size() <= mSizedBytes) {
    out = &now;
  } else if (mSizedState.Size() == mSizedBytes && mSizedBytes > 0) {
    out = &mSizedState;
  } else {
    return AAX_ERROR_INVALID_CHUNK_ID;
  }
  chunk->fSize = out->Size();
  if (out->Size() > 0) std::memcpy(chunk->fData, out->Data(), size_t(out->Size()));
  return AAX_SUCCESS;
}

AAX_Result IFxAAX::LoadHostChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
  if (id != AAX_CTypeID(UniqueId())) return AAX_ERROR_INVALID_CHUNK_ID;
  if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
  if (chunk->fSize <= 0 || chunk->fSize > kMaxStateBytes) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  StateChunk data;
  if (!data.PutBytes(chunk->fData, chunk->fSize)) return AAX_ERROR_INCORRECT_CHUNK_SIZE;

  // Whether the chunk is taken is settled before anything is applied, so a refused chunk fires no hook and
  // leaves the plug-in, a learning restart it is waiting to run among it, exactly as it was. The chunk is the
  // state and nothing else: a reader that would stop short of its end, or run past it, would read something
  // other than what was saved.
  const int pos = StateChunkEnd(data, 0);
  if (pos != data.Size()) return pos < 1 ? AAX_ERROR_INVALID_CHUNK_DATA : AAX_ERROR_INCORRECT_CHUNK_SIZE;
  if (!ReadMeasuredStateChunk(data, pos)) return AAX_ERROR_INVALID_CHUNK_DATA;

  for (int i = 0; i < NParams(); ++i) {
    if (const char* paramId = ParamIdentifier(i)) SetParameterNormalizedValue(paramId, GetParam(i)->GetNormalized());
  }
  OnStateRestored();
  CountPlugInChange();
  return AAX_SUCCESS;
}

AAX_Result IFxAAX::CompareHostChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) {
  if (!isEqual) return AAX_ERROR_NULL_ARGUMENT;
  *isEqual = true;
  if (!chunk || chunk->fChunkID != AAX_CTypeID(UniqueId())) return AAX_SUCCESS;
  // Equal when the host's chunk holds exactly the state the plug-in would write now.
  StateChunk now;
  if (!WriteHostState(now)) {
    *isEqual = false;
    return AAX_SUCCESS;
  }
  *isEqual = chunk->fSize == now.Size() && std::memcmp(chunk->fData, now.Data(), size_t(now.Size())) == 0;
  return AAX_SUCCESS;
}

}  // namespace fx
