/*
 * Implements a plug-in whose processor and edit controller are one object. It keeps audio and
 * event bus lists for each direction, the parameter registry, a list of units, the host context
 * and the host's component handler. initialize stores the context, and terminate empties all of
 * these so that a later initialize can start again. Edits the plug-in makes go out through the
 * component handler, and those calls answer kResultFalse or kNotImplemented while no handler is
 * set.
 */
#include <vst3/SingleComponentEffect.h>

#include <algorithm>

namespace vst3 {

SingleComponentEffect::SingleComponentEffect() = default;

SingleComponentEffect::~SingleComponentEffect() = default;

tresult SingleComponentEffect::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // IPluginBase and FUnknown can be reached through more than one base, so they are answered
  // through the IComponent base to give one consistent pointer.
  if (AnswerInterface<IComponent>(iid, this, obj) || AnswerInterface<IAudioProcessor>(iid, this, obj) ||
      AnswerInterface<IEditController>(iid, this, obj) || AnswerInterface<IEditController2>(iid, this, obj) ||
      AnswerInterface<IUnitInfo>(iid, this, obj) || AnswerInterface<IProcessContextRequirements>(iid, this, obj) ||
      AnswerInterface<IPluginBase>(iid, static_cast<IComponent*>(this), obj) ||
      AnswerInterface<FUnknown>(iid, static_cast<IComponent*>(this), obj))
    return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult SingleComponentEffect::initialize(FUnknown* context) {
  // A second initialize without terminate is a host error; refuse it rather than leak the first context.
  if (mHostContext) return kResultFalse;
  mHostContext = Ptr<FUnknown>::Share(context);
  return kResultOk;
}

tresult SingleComponentEffect::terminate() {
  // Parameters, units, buses and both host references are all dropped. Because mHostContext is
  // reset here, a later initialize is accepted again.
  parameters.removeAll();
  mUnits.clear();
  mAudioInputs.Clear();
  mAudioOutputs.Clear();
  mEventInputs.Clear();
  mEventOutputs.Clear();
  mComponentHandler.Reset();
  mHostContext.Reset();
  return kResultOk;
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
  // Only audio and event media with an input or output direction have a list. Anything else gives
  // null, which callers turn into a count of zero or kInvalidArgument.
  if (type == kAudio) return dir == kInput ? &mAudioInputs : dir == kOutput ? &mAudioOutputs : nullptr;
  if (type == kEvent) return dir == kInput ? &mEventInputs : dir == kOutput ? &mEventOutputs : nullptr;
  return nullptr;
}

int32 SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
  BusList* list = getBusList(type, dir);
  return list ? list->Count() : 0;
}

tresult SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  BusList* list = getBusList(type, dir);
  Bus* b = list ? list->At(index) : nullptr;
  // IsNullRef catches a host that passes a null address for the reference parameter.
  if (!b || IsNullRef(&bus)) return kInvalidArgument;
  bus.mediaType = type;
  bus.direction = dir;
  b->getInfo(bus);
  return kResultOk;
}

tresult SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  BusList* list = getBusList(type, dir);
  Bus* b = list ? list->At(index) : nullptr;
  if (!b) return kInvalidArgument;
  b->setActive(state != 0);
  return kResultOk;
}

tresult SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                  int32 numOuts) {
  // Accepts exactly the declared arrangements.
  if (numIns != mAudioInputs.Count() || numOuts != mAudioOutputs.Count()) return kResultFalse;
  // Counts are compared first, so a mismatch answers kResultFalse even when a pointer is null. An
  // arrangement list may be null only when its count is zero.
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
  for (int32 i = 0; i < numIns; ++i)
    if (getAudioInput(i)->getArrangement() != inputs[i]) return kResultFalse;
  for (int32 i = 0; i < numOuts; ++i)
    if (getAudioOutput(i)->getArrangement() != outputs[i]) return kResultFalse;
  return kResultOk;
}

tresult SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  BusList* list = getBusList(kAudio, dir);
  // Only audio lists are searched here, and each bus in them was added as an AudioBus.
  auto* b = list ? static_cast<AudioBus*>(list->At(index)) : nullptr;
  if (!b || IsNullRef(&arr)) return kInvalidArgument;
  arr = b->getArrangement();
  return kResultOk;
}

tresult SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  // Only 32-bit samples are accepted.
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
  if (IsNullRef(&setup)) return kInvalidArgument;
  // Sample sizes other than 32 and 64 bits are rejected outright. A 64-bit size then passes only
  // if canProcessSampleSize accepts it, which this class's version does not.
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kResultFalse;
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

tresult SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  Parameter* p = parameters.getParameterByIndex(paramIndex);
  // A bad index answers kResultFalse, not kInvalidArgument.
  if (!p || IsNullRef(&info)) return kResultFalse;
  info = p->getInfo();
  return kResultOk;
}

tresult SingleComponentEffect::getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) {
  Parameter* p = parameters.getParameter(id);
  // An unknown id is checked before a null buffer, so it is reported as kResultFalse.
  if (!p) return kResultFalse;
  if (!string) return kInvalidArgument;
  p->toString(valueNormalized, string);
  return kResultOk;
}

tresult SingleComponentEffect::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  Parameter* p = parameters.getParameter(id);
  if (!p) return kResultFalse;
  if (!string || IsNullRef(&valueNormalized)) return kInvalidArgument;
  ParamValue v = 0;
  // valueNormalized is written only after the text parses, so a failed parse leaves the caller's
  // value untouched.
  if (!p->fromString(string, v)) return kResultFalse;
  valueNormalized = v;
  return kResultOk;
}

ParamValue SingleComponentEffect::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  Parameter* p = parameters.getParameter(id);
  // An unknown id passes the value through unchanged.
  return p ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue SingleComponentEffect::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  Parameter* p = parameters.getParameter(id);
  return p ? p->toNormalized(plainValue) : plainValue;
}

ParamValue SingleComponentEffect::getParamNormalized(ParamID id) {
  Parameter* p = parameters.getParameter(id);
  // An unknown id reads as 0.
  return p ? p->getNormalized() : 0.0;
}

tresult SingleComponentEffect::setParamNormalized(ParamID id, ParamValue value) {
  Parameter* p = parameters.getParameter(id);
  if (!p) return kResultFalse;
  // Answers kResultOk for any known id, even when setNormalized leaves the value unchanged, as it
  // does for NaN or an equal value.
  p->setNormalized(value);
  return kResultOk;
}

tresult SingleComponentEffect::setComponentHandler(IComponentHandler* handler) {
  // Setting the same handler again keeps the held reference as it is. Both paths answer
  // kResultTrue.
  if (handler == mComponentHandler.Get()) return kResultTrue;
  mComponentHandler = Ptr<IComponentHandler>::Share(handler);
  return kResultTrue;
}

tresult SingleComponentEffect::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  // An out-of-range index or a null reference gives kResultFalse.
  if (unitIndex < 0 || unitIndex >= getUnitCount() || IsNullRef(&info)) return kResultFalse;
  info = mUnits[static_cast<size_t>(unitIndex)]->getInfo();
  return kResultOk;
}

AudioBus* SingleComponentEffect::addAudioInput(const char16* name, SpeakerArrangement arr, BusType type, int32 flags) {
  // A null name becomes empty text. The returned pointer is to the bus now held by the list.
  return static_cast<AudioBus*>(mAudioInputs.Add(std::make_unique<AudioBus>(name ? name : u"", type, flags, arr)));
}

AudioBus* SingleComponentEffect::addAudioOutput(const char16* name, SpeakerArrangement arr, BusType type, int32 flags) {
  return static_cast<AudioBus*>(mAudioOutputs.Add(std::make_unique<AudioBus>(name ? name : u"", type, flags, arr)));
}

EventBus* SingleComponentEffect::addEventInput(const char16* name, int32 channels, BusType type, int32 flags) {
  return static_cast<EventBus*>(mEventInputs.Add(std::make_unique<EventBus>(name ? name : u"", type, flags, channels)));
}

EventBus* SingleComponentEffect::addEventOutput(const char16* name, int32 channels, BusType type, int32 flags) {
  return static_cast<EventBus*>(mEventOutputs.Add(std::make_unique<EventBus>(name ? name : u"", type, flags, channels)));
}

void SingleComponentEffect::removeAudioBusses() {
  mAudioInputs.Clear();
  mAudioOutputs.Clear();
}

Unit* SingleComponentEffect::addUnit(Unit* unit) {
  // A null unit is ignored and null is returned.
  if (!unit) return nullptr;
  mUnits.emplace_back(unit);
  return unit;
}

tresult SingleComponentEffect::beginEdit(ParamID id) {
  // Edits reach the host only after it has set a handler; before that they answer kResultFalse.
  return mComponentHandler ? mComponentHandler->beginEdit(id) : kResultFalse;
}

tresult SingleComponentEffect::performEdit(ParamID id, ParamValue valueNormalized) {
  return mComponentHandler ? mComponentHandler->performEdit(id, valueNormalized) : kResultFalse;
}

tresult SingleComponentEffect::endEdit(ParamID id) {
  return mComponentHandler ? mComponentHandler->endEdit(id) : kResultFalse;
}

tresult SingleComponentEffect::startGroupEdit() {
  // Group edits need the handler's IComponentHandler2. Without it, or without any handler, they
  // answer kNotImplemented.
  auto h2 = QueryInterface<IComponentHandler2>(mComponentHandler.Get());
  return h2 ? h2->startGroupEdit() : kNotImplemented;
}

tresult SingleComponentEffect::finishGroupEdit() {
  auto h2 = QueryInterface<IComponentHandler2>(mComponentHandler.Get());
  return h2 ? h2->finishGroupEdit() : kNotImplemented;
}

tresult SingleComponentEffect::restartComponent(int32 flags) {
  return mComponentHandler ? mComponentHandler->restartComponent(flags) : kResultFalse;
}

}  // namespace vst3
