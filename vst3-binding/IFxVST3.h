#pragma once

#include <atomic>

#include <vst3/ChannelContext.h>
#include <vst3/EditController.h>
#include <vst3/GuardedCall.h>
#include <vst3/SingleComponentEffect.h>
#include <vst3/View.h>

#include "IFxAPIBase.h"
#include "IFxVST3ControllerBase.h"
#include "IFxVST3ProcessorBase.h"

namespace fx {

// The VST 3 binding: one object is the host's audio component and processor, its edit controller with
// units and MIDI mapping, and the framework plug-in. It sets up buses and parameters on initialize,
// identifies the host, keeps the controller-side parameters in step with the framework's, saves and
// restores the state stream (the plug-in's chunk followed by a 32-bit bypass flag) and makes the editor
// view. Plug-in classes derive from it in the VST 3 builds. Every host call that reaches the plug-in is a
// checked boundary: an exception becomes kOutOfMemory or kInternalError, never an unwinding into the host.
class IFxVST3 : public IFxAPIBase,
                public IFxVST3ProcessorBase,
                public IFxVST3ControllerBase,
                public vst3::SingleComponentEffect,
                public vst3::IMidiMapping,
                public vst3::ChannelContext::IInfoListener {
 public:
  explicit IFxVST3(const PluginSetup& setup);
  ~IFxVST3() override;

  // ---- FUnknown ----
  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override { return vst3::SingleComponentEffect::addRef(); }
  vst3::uint32 release() override { return vst3::SingleComponentEffect::release(); }

  // ---- IPluginBase ----
  // An initialize that fails part way is undone, so the host's next initialize starts afresh instead of
  // being refused as a second one.
  vst3::tresult initialize(vst3::FUnknown* context) override {
    return vst3::GuardedCall([&] { return SetUpComponent(context); }, [&] { TearDownComponent(); });
  }
  vst3::tresult terminate() override {
    return vst3::GuardedCall([&] { return TearDownComponent(); });
  }

  // ---- IComponent ----
  vst3::tresult setActive(vst3::TBool state) override;
  vst3::tresult componentSetState(vst3::IBStream* state) override {
    return vst3::GuardedCall([&] { return ReadComponentState(state); });
  }
  vst3::tresult componentGetState(vst3::IBStream* state) override {
    return vst3::GuardedCall([&] { return WriteComponentState(state); });
  }

  // ---- IAudioProcessor ----
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                   vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult canProcessSampleSize(vst3::int32 size) override;
  vst3::uint32 getLatencySamples() override;
  vst3::uint32 getTailSamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override {
    return vst3::GuardedCall([&] { return SetUpProcessing(setup); });
  }
  vst3::tresult setProcessing(vst3::TBool state) override;
  // A block that fails part way is silence, not what the outputs held or half a block.
  vst3::tresult process(vst3::ProcessData& data) override {
    return vst3::GuardedCall([&] { return ProcessHostBlock(data); }, [&] { SilenceHostOutputs(data); });
  }

  // ---- IEditController ----
  vst3::tresult setComponentState(vst3::IBStream* state) override { return vst3::kResultOk; }
  vst3::tresult controllerSetState(vst3::IBStream* state) override { return vst3::kResultOk; }
  vst3::tresult controllerGetState(vst3::IBStream* state) override { return vst3::kResultOk; }
  vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized, vst3::TChar* string) override {
    return vst3::GuardedCall([&] { return SingleComponentEffect::getParamStringByValue(id, valueNormalized, string); });
  }
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string, vst3::ParamValue& valueNormalized) override {
    return vst3::GuardedCall([&] { return SingleComponentEffect::getParamValueByString(id, string, valueNormalized); });
  }
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::IPlugView* createView(vst3::FIDString name) override;

  // ---- IUnitInfo ----
  vst3::int32 getProgramListCount() override { return 0; }
  vst3::tresult getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override {
    return vst3::kResultFalse;
  }
  vst3::tresult getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::TChar* name) override;

  // ---- IMidiMapping ----
  vst3::tresult getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel, vst3::CtrlNumber controller,
                                            vst3::ParamID& id) override;

  // ---- ChannelContext::IInfoListener ----
  vst3::tresult setChannelContextInfos(vst3::IAttributeList* list) override {
    return vst3::GuardedCall([&] { return ReadChannelContextInfos(list); });
  }

  const char* isA() const override { return "IFxVST3"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "IFxVST3") || (askBaseClass && vst3::SingleComponentEffect::isTypeOf(name, true));
  }

  // ---- Framework hooks ----
  void ReportAllParamsToHost() override;
  void SetParamValueFromUI(int paramIdx, double normalized) override;
  void NotifyParamDetailsChanged() override;
  void ReadTrackColor(int& red, int& green, int& blue) override;
  void ReadTrackName(GrowString& out) override { out.Set(mChannelName.Get()); }
  int ReadTrackIndex() override { return mChannelIndex; }
  void ReadTrackNamespace(GrowString& out) override { out.Set(mChannelNamespace.Get()); }
  int ReadTrackNamespaceIndex() override { return mChannelNamespaceIndex; }
  bool RequestEditorResize(int width, int height) override;
  void BeginParamGesture(int paramIdx) override { beginEdit(static_cast<vst3::ParamID>(paramIdx)); }
  void EndParamGesture(int paramIdx) override { endEdit(static_cast<vst3::ParamID>(paramIdx)); }
  void SendParamToHost(int paramIdx, double normalized) override {
    if (ClampForHost(normalized)) performEdit(static_cast<vst3::ParamID>(paramIdx), normalized);
  }
  // Called from processing: the frame takes the new latency at once; the host is told on the
  // user-interface side, never from the audio thread.
  void ChangeLatency(int samples) override;

  // The view calls this from its destructor.
  void ForgetView(vst3::IPlugView* view) {
    if (mView == view) mView = nullptr;
  }
  vst3::IPlugView* CurrentView() const { return mView; }

  // Tells the host what changed on the audio side since the last call (the latency); user-interface thread.
  void AnnounceHostChanges();

  vst3::tresult ReadComponentState(vst3::IBStream* state);

 protected:
  // The host calls' work, behind their checked boundaries above.
  vst3::tresult SetUpComponent(vst3::FUnknown* context);
  vst3::tresult TearDownComponent();
  vst3::tresult WriteComponentState(vst3::IBStream* state);
  vst3::tresult SetUpProcessing(vst3::ProcessSetup& setup);
  vst3::tresult ProcessHostBlock(vst3::ProcessData& data);

 private:
  vst3::IPlugView* mView = nullptr;
  std::atomic<bool> mLatencyChanged{false};
  // Between a successful initialize and terminate: the buses and the controller's parameters exist. Read by
  // process on the audio thread.
  std::atomic<bool> mInitialized{false};
};

}  // namespace fx
