/*
 * Every IComponent, IAudioProcessor, IEditController and IUnitInfo call lands on this one object,
 * so the bus lists, the parameter container, the host context and the component handler are state
 * that both sides read. A subclass adds buses and units through the helpers, registers parameters
 * in the protected container, and overrides process, the two state pairs and any default it needs.
 * The edit helpers reach the host through the handler the object holds.
 */
#pragma once
// One object that is both the audio component and its edit controller. It keeps the buses, parameters and
// units, the host context and the component handler, and answers every call a plug-in does not override
// with the plain behaviour hosts expect.
#include <memory>
#include <vector>

#include <vst3/AudioProcessor.h>
#include <vst3/Bus.h>
#include <vst3/Component.h>
#include <vst3/EditController.h>
#include <vst3/FObject.h>
#include <vst3/Parameter.h>
#include <vst3/Unit.h>
#include <vst3/UnitInfo.h>

namespace vst3 {

namespace detail {
// IComponent and IEditController both have setState and getState with the same signature, but a host
// means different data by them (the component's state and the controller's own). These two layers give
// each its own slot, so one object can answer both.
class ComponentSide : public IComponent {
 public:
  // Marked final, so a subclass cannot override IComponent::setState directly; it overrides
  // componentSetState, and the host's component call lands there.
  tresult setState(IBStream* state) final { return componentSetState(state); }
  tresult getState(IBStream* state) final { return componentGetState(state); }
  virtual tresult componentSetState(IBStream* state) = 0;
  virtual tresult componentGetState(IBStream* state) = 0;
};

class ControllerSide : public IEditController {
 public:
  // Also final: IEditController::setState goes to controllerSetState, so the controller's state
  // never reaches the component's slot.
  tresult setState(IBStream* state) final { return controllerSetState(state); }
  tresult getState(IBStream* state) final { return controllerGetState(state); }
  virtual tresult controllerSetState(IBStream* state) = 0;
  virtual tresult controllerGetState(IBStream* state) = 0;
};
}  // namespace detail

// The two detail layers keep the same-named state methods of the component and the controller
// apart. The remaining interfaces are inherited directly.
class SingleComponentEffect : public FObject,
                              public detail::ComponentSide,
                              public IAudioProcessor,
                              public detail::ControllerSide,
                              public IEditController2,
                              public IUnitInfo,
                              public IProcessContextRequirements {
 public:
  SingleComponentEffect();
  ~SingleComponentEffect() override;

  // FUnknown
  tresult queryInterface(const char* iid, void** obj) override;
  // Each interface base's addRef and release go to the same AddRefImpl and ReleaseImpl, whichever
  // interface pointer the host holds.
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }

  // IPluginBase
  tresult initialize(FUnknown* context) override;
  tresult terminate() override;

  // IComponent
  tresult getControllerClassId(char* classId) override { return kNotImplemented; }
  tresult setIoMode(IoMode mode) override { return kNotImplemented; }
  int32 getBusCount(MediaType type, BusDirection dir) override;
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override { return kNotImplemented; }
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  // Accepts both activation and deactivation without doing anything; a subclass that must prepare
  // or free resources overrides it.
  tresult setActive(TBool state) override { return kResultOk; }
  // The component's state (IComponent::setState / getState).
  tresult componentSetState(IBStream* state) override { return kNotImplemented; }
  tresult componentGetState(IBStream* state) override { return kNotImplemented; }

  // IAudioProcessor
  tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts) override;
  tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult canProcessSampleSize(int32 symbolicSampleSize) override;
  // Reports no latency; a subclass that delays audio must override this so the host can
  // compensate.
  uint32 getLatencySamples() override { return 0; }
  tresult setupProcessing(ProcessSetup& setup) override;
  tresult setProcessing(TBool state) override { return kResultOk; }
  // Returns kNotImplemented, so a subclass must override process to produce any audio.
  tresult process(ProcessData& data) override { return kNotImplemented; }
  uint32 getTailSamples() override { return kNoTail; }

  // IEditController
  tresult setComponentState(IBStream* state) override { return kNotImplemented; }
  // The controller's own state (IEditController::setState / getState).
  tresult controllerSetState(IBStream* state) override { return kNotImplemented; }
  // The state methods left at kNotImplemented tell the host that nothing is saved or restored
  // until a subclass overrides them.
  tresult controllerGetState(IBStream* state) override { return kNotImplemented; }
  // Forwards to the parameter container, which also sets the valid index range for
  // getParameterInfo.
  int32 getParameterCount() override { return parameters.getParameterCount(); }
  tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) override;
  tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
  ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
  ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue getParamNormalized(ParamID id) override;
  tresult setParamNormalized(ParamID id, ParamValue value) override;
  tresult setComponentHandler(IComponentHandler* handler) override;
  // Returns nullptr for every view name, so a host gets no editor unless a subclass overrides
  // this.
  IPlugView* createView(FIDString name) override { return nullptr; }

  // IEditController2
  tresult setKnobMode(KnobMode mode) override { return kResultFalse; }
  // Both onlyCheck and real requests get kResultFalse: no help and no about box are offered.
  tresult openHelp(TBool onlyCheck) override { return kResultFalse; }
  tresult openAboutBox(TBool onlyCheck) override { return kResultFalse; }

  // IUnitInfo
  int32 getUnitCount() override { return static_cast<int32>(mUnits.size()); }
  tresult getUnitInfo(int32 unitIndex, UnitInfo& info) override;
  // Zero program lists, which matches every program-list query below answering kResultFalse.
  int32 getProgramListCount() override { return 0; }
  tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) override { return kResultFalse; }
  tresult getProgramName(ProgramListID listId, int32 programIndex, TChar* name) override { return kResultFalse; }
  tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId, TChar* attributeValue) override {
    return kResultFalse;
  }
  tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) override { return kResultFalse; }
  tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, TChar* name) override {
    return kResultFalse;
  }
  // Returns whatever selectUnit last stored, kRootUnitId before any call.
  UnitID getSelectedUnit() override { return mSelectedUnit; }
  // Stores any id without looking it up in mUnits, so an unknown id is accepted and then reported
  // back.
  tresult selectUnit(UnitID unitId) override {
    mSelectedUnit = unitId;
    return kResultOk;
  }
  // Returns kResultFalse and leaves unitId untouched, so a caller must not read it after this
  // call.
  tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) override {
    return kResultFalse;
  }
  tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override { return kResultFalse; }

  // IProcessContextRequirements
  uint32 getProcessContextRequirements() override { return 0; }

  const char* isA() const override { return "SingleComponentEffect"; }
  // With askBaseClass set it also answers true for EditControllerEx1, EditController and
  // ComponentBase, so code testing for those class names accepts this object. With askBaseClass
  // false only "SingleComponentEffect" matches.
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "SingleComponentEffect") ||
           (askBaseClass && (Is(name, "EditControllerEx1") || Is(name, "EditController") || Is(name, "ComponentBase") ||
                             FObject::isTypeOf(name, true)));
  }

  // Plug-in side helpers.
  AudioBus* addAudioInput(const char16* name, SpeakerArrangement arr, BusType type = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  // Event buses default to 16 channels; audio buses take their channel count from the speaker
  // arrangement.
  AudioBus* addAudioOutput(const char16* name, SpeakerArrangement arr, BusType type = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventInput(const char16* name, int32 channels = 16, BusType type = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventOutput(const char16* name, int32 channels = 16, BusType type = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  void removeAudioBusses();
  BusList* getBusList(MediaType type, BusDirection dir);
  // An out-of-range index gives nullptr, because BusList::At checks 0 <= index < Count().
  AudioBus* getAudioInput(int32 index) const { return static_cast<AudioBus*>(mAudioInputs.At(index)); }
  AudioBus* getAudioOutput(int32 index) const { return static_cast<AudioBus*>(mAudioOutputs.At(index)); }
  const BusList& audioInputs() const { return mAudioInputs; }
  const BusList& audioOutputs() const { return mAudioOutputs; }

  Unit* addUnit(Unit* unit);

  // Edits reported to the host; kResultFalse without a component handler.
  tresult beginEdit(ParamID id);
  tresult performEdit(ParamID id, ParamValue valueNormalized);
  tresult endEdit(ParamID id);
  tresult startGroupEdit();
  tresult finishGroupEdit();
  tresult restartComponent(int32 flags);

  // Returns the raw pointer without adding a reference; a caller that keeps it beyond this
  // object's use must addRef it.
  FUnknown* getHostContext() const { return mHostContext.Get(); }
  IComponentHandler* getComponentHandler() const { return mComponentHandler.Get(); }

 protected:
  // Protected so subclasses register and read parameters directly; getParameterCount and the
  // parameter calls above go through it.
  ParameterContainer parameters;
  // Protected so a subclass's process can read the setup directly.
  ProcessSetup processSetup{kRealtime, kSample32, 1024, 44100.0};

 private:
  Ptr<FUnknown> mHostContext;
  Ptr<IComponentHandler> mComponentHandler;
  // Each list is tagged with its media type and direction when it is built, and the four are kept
  // apart.
  BusList mAudioInputs{kAudio, kInput};
  BusList mAudioOutputs{kAudio, kOutput};
  BusList mEventInputs{kEvent, kInput};
  BusList mEventOutputs{kEvent, kOutput};
  // The units are owned here through unique_ptr, and getUnitCount reports their number.
  std::vector<std::unique_ptr<Unit>> mUnits;
  // Starts at the root unit, id 0.
  UnitID mSelectedUnit = kRootUnitId;
};

}  // namespace vst3
