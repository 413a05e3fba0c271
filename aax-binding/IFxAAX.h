#pragma once

#include <atomic>
#include <cstdint>

#include <aax/AAX_Parameter.h>
#include <aax/AAX_Transport.h>

#include "AAX_CIFxParameters.h"
#include "GrowString.h"
#include "IFxAPIBase.h"
#include "IFxProcessor.h"
#include "MidiOutQueue.h"
#include "OwnedPtrList.h"
#include "StateChunk.h"

namespace fx {

// The AAX binding: the plug-in's effect-parameters object for the AAX host, its processing frame and its
// framework base in one. It creates the host's parameters ("Master Bypass" and one per framework
// parameter, identified "1", "2", ...), carries host parameter changes into the framework, saves and
// restores the state chunk, handles the host's notifications and renders. Plug-in classes derive from it
// in the AAX build.
//
// Threads: the host's main thread for everything but Render (and ChangeLatency and EmitMidiMessage, which
// the plug-in calls from it). The latency reaches the host from the main thread, never from the render.
class IFxAAX : public IFxAPIBase, public IFxProcessor, public AAX_CIFxParameters {
 public:
  static constexpr int kMidiQueueCapacity = 512;

  explicit IFxAAX(const PluginSetup& setup);
  ~IFxAAX() override;

  // ---- Framework hooks ----
  void NotifyHostPresetChanged() override {}
  void ReadTrackName(GrowString& name) override;
  bool RequestEditorResize(int width, int height) override;
  void BeginParamGesture(int paramIdx) override;
  void EndParamGesture(int paramIdx) override;
  void SendParamToHost(int paramIdx, double normalized) override;
  bool EmitMidiMessage(const MidiMessage& message) override;
  void ChangeLatency(int samples) override;

  // ---- The host's calls (main thread unless noted) ----
  AAX_Result OnAAXNotification(AAX_CTypeID type, const void* data, uint32_t size);
  AAX_Result ApplyHostParamValue(const char* id, double normalizedValue, AAX_EUpdateSource source);
  AAX_Result HostChunkIDAt(int32_t index, AAX_CTypeID* id);
  AAX_Result HostChunkSize(AAX_CTypeID id, uint32_t* size);
  AAX_Result FillHostChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk);
  AAX_Result LoadHostChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk);
  AAX_Result CompareHostChunk(const AAX_SPlugInChunk* chunk, bool* isEqual);
  AAX_Result CreateAAXParameters();
  // Render thread.
  void Render(IFxAAXRenderFields* fields, const SyncedParamChangeList& changes, int64_t count) override;

  // Tells the host what the render side changed since the last call (the latency).
  void AnnounceHostChanges();

  // ---- The library's hooks: checked boundaries that lead to the operations above ----
  AAX_Result EffectInit() override {
    return AAX_GuardedCall([&] { return CreateAAXParameters(); });
  }
  AAX_Result NoteHostValueChange(const char* id, double value, AAX_EUpdateSource source) override {
    return ApplyHostParamValue(id, value, source);
  }
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override {
    return AAX_GuardedCall([&] { return OnAAXNotification(type, data, size); });
  }
  AAX_Result TimerWakeup() override {
    return AAX_GuardedCall([&] {
      AnnounceHostChanges();
      return OnHostTimer();
    });
  }
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) override {
    return AAX_GuardedCall([&] { return HostChunkIDAt(index, id); });
  }
  AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) override {
    return AAX_GuardedCall([&] { return HostChunkSize(id, size); });
  }
  AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) override {
    return AAX_GuardedCall([&] { return FillHostChunk(id, chunk); });
  }
  AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override {
    return AAX_GuardedCall([&] { return LoadHostChunk(id, chunk); });
  }
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) override {
    return AAX_GuardedCall([&] { return CompareHostChunk(chunk, isEqual); });
  }

  // Read-outs for the editor glue and tests.
  const char* ParamIdentifier(int paramIdx) const;
  AAX_CParameter<bool>* BypassParameter() const { return mBypassParam; }
  int SideChainChannel() const { return mSideChainChannel; }

 private:
  // The plug-in's state as written now; false when it cannot be written.
  bool WriteHostState(StateChunk& chunk);
  // The render call's work; Render turns a failure into a silent block.
  void RenderBlock(IFxAAXRenderFields& fields);
  // The channels of the host's stem formats, within the plug-in's.
  void StemChannels(int& inChannels, int& outChannels);
  void ReadTransport(AAX_ITransport* transport);
  void SendMidiOut(IFxAAXRenderFields& fields);

  AAX_CParameter<bool>* mBypassParam = nullptr;  // owned by the parameter manager
  AAX_ITransport* mTransport = nullptr;
  OwnedPtrList<GrowString> mParamIds;
  MidiOutQueue mMidiOut{kMidiQueueCapacity, kMidiQueueCapacity};
  int mSideChainChannel = 0;
  GrowString mTrackName;
  // The latency the render side set and the host has not heard of yet (-1: none).
  std::atomic<int> mLatencyToAnnounce{-1};
  // The state as written for the last size query: what the host gets when the state has grown since.
  StateChunk mSizedState;
  int64_t mSizedBytes = -1;
};

}  // namespace fx
