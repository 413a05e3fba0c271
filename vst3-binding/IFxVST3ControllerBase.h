#pragma once

#include <vst3/Message.h>
#include <vst3/SingleComponentEffect.h>

#include "GrowString.h"
#include "IFxAPIBase.h"
#include "IFxVST3Parameter.h"

namespace fx {

// The controller side of the VST 3 binding: the parameter objects and units the host sees, kept in step
// with the framework's parameters, and the track information the host gives through the channel context.
// Everything here runs on the host's user-interface thread.
class IFxVST3ControllerBase {
 public:
  // Parameter identifiers besides the plug-in's own (0 to n - 1).
  static constexpr vst3::ParamID kBypassId = 0x10000;
  static constexpr vst3::int32 kProgramListId = 65537;
  static constexpr vst3::ParamID kMidiControllerFirstId = 65538;
  static constexpr int kMidiControllersPerChannel = 130;

  IFxVST3ControllerBase() = default;

  // Binds the effect whose parameter container and unit list this side fills.
  void BindController(vst3::SingleComponentEffect& effect, vst3::ParameterContainer& container) {
    mEffect = &effect;
    mParameters = &container;
  }

  // Once per initialize: the bypass parameter (effects only), the units, one parameter object per
  // framework parameter, and with MIDI input the MIDI controller parameters of channel 1.
  void SetUpParameters(IFxAPIBase& plug, bool isInstrument, bool doesMidiIn);
  // After a state was restored: every parameter object takes its framework parameter's value, and the
  // bypass parameter the restored bypass. Neither the host nor the processing side is told.
  void PushValuesToController(IFxAPIBase& plug, int bypass);
  // A host value for a parameter object; a plug-in parameter also gets the value and the editor hears of
  // it. False for an identifier without a parameter object or a value that is no number.
  bool ApplyControllerParamValue(IFxAPIBase& plug, vst3::ParamID id, double value);
  // Reads the attributes the host supplies; those it leaves out keep their values.
  vst3::tresult ReadChannelContextInfos(vst3::IAttributeList* list);

  static const char* MidiControllerName(int controller, char* buffer, int size);

 protected:
  vst3::ParameterContainer* mParameters = nullptr;
  vst3::SingleComponentEffect* mEffect = nullptr;
  IFxVST3BypassParameter* mBypassParameter = nullptr;
  GrowString mChannelName;
  GrowString mChannelNamespace;
  GrowString mChannelUID;
  int32_t mChannelNamespaceIndex = 0;
  int32_t mChannelIndex = 0;
  uint32_t mChannelColor = 0;
};

}  // namespace fx
