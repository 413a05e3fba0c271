#include "IFxVST3ControllerBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <cstdio>
#include <vector>

#include <vst3/StringConvert.h>
#include <vst3/Unit.h>

#include <vst3/ChannelContext.h>
#include "ParamChangeOrigin.h"

namespace fx {

namespace {

// Reads a text attribute from the host into UTF-8; one the host does not give leaves out as it was.
// Hosts disagree on getString's size: the interface counts bytes, some hosts count characters, and some put
// another text's length under a text's length key, so that key is not used at all. The buffer has a fixed
// size and the size passed is that count of units given as bytes, so a host of either reading writes inside
// it: one that counts bytes gives up to 127 characters (the length hosts give channel names), one that counts
// characters up to 255. The text ends at its terminator, and is terminated here for a host that wrote none.
void ReadTextAttribute(vst3::IAttributeList* list, const char* key, GrowString& out) {
  constexpr vst3::int32 kUnits = 256;
  vst3::char16 text[kUnits] = {};
  if (list->getString(key, text, static_cast<vst3::uint32>(kUnits)) != vst3::kResultOk) return;
  text[kUnits - 1] = 0;
  // A text cut by the host may end in the first half of a pair, which alone would read as U+FFFD: it goes.
  vst3::int32 end = 0;
  while (text[end] != 0) ++end;
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) text[end - 1] = 0;
  char utf8[kUnits * 3];  // three bytes at most for each unit (four for the two units of a pair)
  vst3::Utf16ToUtf8(text, kUnits, utf8, static_cast<vst3::int32>(sizeof utf8));
  out.Set(utf8);
}

}  // namespace

const char* IFxVST3ControllerBase::MidiControllerName(int controller, char* buffer, int size) {
  static const struct {
    int number;
    const char* name;
  } kNames[] = {
      {0, "BankSel.MSB"}, {1, "Modulation"},  {2, "BreathCtrl"},  {4, "Foot Ctrl"},   {5, "Porta.Time"},
      {6, "DataEntMSB"},  {7, "MainVolume"},  {8, "Balance"},     {10, "Pan"},        {11, "Expression"},
      {12, "FXControl1"}, {13, "FXControl2"}, {16, "Gen.Purp.1"}, {17, "Gen.Purp.2"}, {18, "Gen.Purp.3"},
      {19, "Gen.Purp.4"}, {32, "BankSel.LSB"}, {33, "Modul. LSB"}, {34, "BrthCt LSB"}, {36, "FootCt LSB"},
      {37, "Port.T LSB"}, {38, "DataEntLSB"}, {39, "MainVolLSB"}, {40, "BalanceLSB"}, {42, "Pan LSB"},
      {43, "Expr. LSB"},  {48, "Gen.P.1LSB"}, {49, "Gen.P.2LSB"}, {50, "Gen.P.3LSB"}, {51, "Gen.P.4LSB"},
      {64, "Damper Ped"}, {65, "Porta. Ped"}, {66, "Sostenuto "}, {67, "Soft Pedal"}, {68, "Legato Sw"},
      {69, "Hold 2"},     {80, "Gen.Purp.5"}, {81, "Gen.Purp.6"}, {82, "Gen.Purp.7"}, {83, "Gen.Purp.8"},
      {84, "Portamento"}, {91, "FX 1 Depth"}, {92, "FX 2 Depth"}, {93, "FX 3 Depth"}, {94, "FX 4 Depth"},
      {95, "FX 5 Depth"}, {96, "Data Incr"},  {97, "Data Decr"},  {98, "Non-RegLSB"}, {99, "Non-RegMSB"},
      {100, "Reg LSB"},   {101, "Reg MSB"},   {121, "Reset Ctrl"}, {122, "Local Ctrl"}, {123, "AllNoteOff"},
      {124, "OmniModOff"}, {125, "OmniModeOn"}, {126, "MonoModeOn"}, {127, "PolyModeOn"},
  };
  for (const auto& n : kNames)
    if (n.number == controller) return n.name;
  if (controller >= 70 && controller <= 79)
    std::snprintf(buffer, static_cast<size_t>(size), "SoundCont %d", controller - 69);
  else
    std::snprintf(buffer, static_cast<size_t>(size), "Contr. %d", controller);
  return buffer;
}

void IFxVST3ControllerBase::SetUpParameters(IFxAPIBase& plug, bool isInstrument, bool doesMidiIn) {
  if (!mParameters || !mEffect) return;
  std::unique_ptr<IFxVST3BypassParameter> bypass;
  if (!isInstrument) {
    bypass = std::make_unique<IFxVST3BypassParameter>();
    bypass->appendString(u"off");
    bypass->appendString(u"on");
  }
  mEffect->addUnit(new vst3::Unit(u"Root", vst3::kRootUnitId, vst3::kNoParentUnitId, vst3::kNoProgramListId));
  int units = 1;
  std::vector<vst3::UnitID> groupUnits;
  for (int i = 0; i < plug.NParams(); ++i) {
    IParam* param = plug.GetParam(i);
    if (!param) continue;
    vst3::UnitID unit = 0;
    const char* group = param->Group();
    if (group && group[0]) {
      int found = -1;
      for (int j = 0; j < plug.NParamGroups(); ++j)
        if (std::strcmp(plug.ParamGroupAt(j), group) == 0) found = j;
      if (found >= 0) {
        unit = found + 1;
      } else {
        plug.AddParamGroup(group);
        unit = plug.NParamGroups();
      }
      // The group list outlives a terminate; the units do not, so a later initialize adds them again.
      if (std::find(groupUnits.begin(), groupUnits.end(), unit) == groupUnits.end()) {
        groupUnits.push_back(unit);
        mEffect->addUnit(new vst3::Unit(vst3::ToUtf16(group).c_str(), unit, vst3::kRootUnitId, vst3::kNoProgramListId));
        ++units;
      }
    }
    mParameters->addParameter(new IFxVST3Parameter(*param, static_cast<vst3::ParamID>(i), unit));
  }
  // Hosts list the plug-in's own parameters first, at the indexes that equal their identifiers, and the
  // host bypass after them.
  if (bypass) mBypassParameter = static_cast<IFxVST3BypassParameter*>(mParameters->addParameter(bypass.release()));
  if (doesMidiIn) {
    const vst3::UnitID ccUnit = ++units;
    mEffect->addUnit(new vst3::Unit(u"MIDI CCs", ccUnit, vst3::kRootUnitId, vst3::kNoProgramListId));
    char name[32];
    std::snprintf(name, sizeof name, "CH%i", 1);
    const vst3::UnitID channelUnit = ++units;
    mEffect->addUnit(new vst3::Unit(vst3::ToUtf16(name).c_str(), channelUnit, ccUnit, vst3::kNoProgramListId));
    for (int c = 0; c < kMidiControllersPerChannel; ++c) {
      char buffer[32];
      const char* title = c == 128 ? "Channel Aftertouch" : c == 129 ? "Pitch Bend" : MidiControllerName(c, buffer, sizeof buffer);
      mParameters->addParameter(vst3::ToUtf16(title).c_str(), u"", 0, c == 129 ? 0.5 : 0.0, 0,
                                kMidiControllerFirstId + static_cast<vst3::ParamID>(c), channelUnit, u"");
    }
  }
}

void IFxVST3ControllerBase::PushValuesToController(IFxAPIBase& plug, int bypass) {
  if (!mParameters) return;
  for (int i = 0; i < plug.NParams(); ++i) {
    IParam* param = plug.GetParam(i);
    vst3::Parameter* object = mParameters->getParameter(static_cast<vst3::ParamID>(i));
    if (param && object) object->setNormalized(IFxVST3Parameter::NormalizedOf(*param, param->Value()));
  }
  if (mBypassParameter) mBypassParameter->setNormalized(static_cast<double>(bypass));
}

bool IFxVST3ControllerBase::ApplyControllerParamValue(IFxAPIBase& plug, vst3::ParamID id, double value) {
  vst3::Parameter* object = mParameters ? mParameters->getParameter(id) : nullptr;
  if (!object || std::isnan(value)) return false;
  object->setNormalized(value);
  if (id < kBypassId && static_cast<int>(id) < plug.NParams()) {
    IParam* param = plug.GetParam(static_cast<int>(id));
    if (param) {
      param->Set(IFxVST3Parameter::ValueOf(*param, object->getNormalized()));
      plug.ReflectParamChange(static_cast<int>(id), kOriginHost);
      plug.PostParamValueToUI(static_cast<int>(id), object->getNormalized(), true);
    }
  }
  return true;
}

vst3::tresult IFxVST3ControllerBase::ReadChannelContextInfos(vst3::IAttributeList* list) {
  if (!list) return vst3::kResultFalse;
  namespace keys = vst3::ChannelContext;
  ReadTextAttribute(list, keys::kChannelNameKey, mChannelName);
  ReadTextAttribute(list, keys::kChannelUIDKey, mChannelUID);
  vst3::int64 v = 0;
  if (list->getInt(keys::kChannelIndexKey, v) == vst3::kResultOk) mChannelIndex = static_cast<int32_t>(v);
  if (list->getInt(keys::kChannelColorKey, v) == vst3::kResultOk) mChannelColor = static_cast<uint32_t>(v);
  if (list->getInt(keys::kChannelIndexNamespaceOrderKey, v) == vst3::kResultOk)
    mChannelNamespaceIndex = static_cast<int32_t>(v);
  ReadTextAttribute(list, keys::kChannelIndexNamespaceKey, mChannelNamespace);
  return vst3::kResultOk;
}

}  // namespace fx
