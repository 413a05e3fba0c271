/*
 * Models plug-in parameters and the registry that owns them. A Parameter keeps a ParameterInfo and
 * a current normalized value in 0..1, and converts between that value, a plain value and display
 * text; when the step count is positive, the plain value is a whole step. StringListParameter
 * raises its step count with each appended string and maps steps to those strings by exact text.
 * ParameterContainer owns every parameter added to it and finds one either by id, through a map to
 * its position, or by that position in insertion order.
 */
#include <vst3/Parameter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <vst3/StringConvert.h>

namespace vst3 {
namespace {

// Copies at most 127 units and always writes a terminator, so a String128 field cannot be overrun;
// a null text leaves the field empty.
void SetText(String128 field, const char16* text) {
  int32 n = 0;
  for (; text && text[n] && n < 127; ++n) field[n] = text[n];
  field[n] = 0;
}

// True only when the terminated text a and b match unit for unit and end together, so a prefix of
// either one is not a match.
bool SameText(const char16* a, const std::u16string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return a[i] == 0 && i == b.size();
}

}  // namespace

Parameter::Parameter() { mInfo.id = kNoParamId; }

Parameter::Parameter(const ParameterInfo& info) : mInfo(info), mValueNormalized(info.defaultNormalizedValue) {}

Parameter::Parameter(const char16* title, ParamID id, const char16* units, ParamValue defaultNormalized, int32 stepCount,
                     int32 flags, UnitID unitId, const char16* shortTitle) {
  mInfo.id = id;
  SetText(mInfo.title, title);
  SetText(mInfo.units, units);
  SetText(mInfo.shortTitle, shortTitle);
  mInfo.stepCount = stepCount;
  // The default is clamped into 0..1 before it also becomes the starting value.
  mInfo.defaultNormalizedValue = std::clamp(defaultNormalized, 0.0, 1.0);
  mInfo.flags = flags;
  mInfo.unitId = unitId;
  mValueNormalized = mInfo.defaultNormalizedValue;
}

bool Parameter::setNormalized(ParamValue v) {
  // NaN is refused before clamping because clamp cannot order it. The return says whether the
  // stored value changed, so setting the same value twice gives false the second time.
  if (std::isnan(v)) return false;
  v = std::clamp(v, 0.0, 1.0);
  if (v == mValueNormalized) return false;
  mValueNormalized = v;
  return true;
}

void Parameter::toString(ParamValue valueNormalized, String128 string) const {
  if (!string) return;
  char text[128];
  double plain = toPlain(valueNormalized);
  // A one-step parameter reads On when its plain value is above one half and Off otherwise. Any
  // other parameter prints its plain value with mPrecision decimals, held to 0..16.
  if (mInfo.stepCount == 1)
    std::snprintf(text, sizeof text, "%s", plain > 0.5 ? "On" : "Off");
  else
    std::snprintf(text, sizeof text, "%.*f", std::clamp(mPrecision, 0, 16), plain);
  Utf8ToUtf16(text, string, 128);
}

bool Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
  if (!string) return false;
  std::string text = ToUtf8(string, 128);
  const char* begin = text.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  // Fails when no leading number parses or when the number is infinite; any text after the number
  // is ignored.
  if (end == begin || !std::isfinite(v)) return false;
  valueNormalized = std::clamp(toNormalized(v), 0.0, 1.0);
  return true;
}

ParamValue Parameter::toPlain(ParamValue valueNormalized) const {
  if (mInfo.stepCount <= 0) return valueNormalized;
  // Splits 0..1 into stepCount+1 equal bands. With stepCount 4, 0.6 gives floor(3.0) = 3, while
  // 1.0 gives 5, which is capped to 4.
  return std::min<double>(mInfo.stepCount, std::floor(valueNormalized * (mInfo.stepCount + 1)));
}

ParamValue Parameter::toNormalized(ParamValue plainValue) const {
  if (mInfo.stepCount <= 0) return plainValue;
  // Inverse of the banding, step divided by stepCount: step 3 of 4 gives 0.75.
  return plainValue / mInfo.stepCount;
}

StringListParameter::StringListParameter(const char16* title, ParamID id, const char16* units, int32 flags,
                                         UnitID unitId, const char16* shortTitle)
    : Parameter(title, id, units, 0.0, -1, flags | ParameterInfo::kIsList, unitId, shortTitle) {}

void StringListParameter::appendString(const char16* text) {
  mStrings.emplace_back(text ? text : u"");
  // The step count is the index of the last string, so three strings give stepCount 2; before the
  // first string it stays at -1.
  mInfo.stepCount = static_cast<int32>(mStrings.size()) - 1;
}

bool StringListParameter::replaceString(int32 index, const char16* text) {
  if (index < 0 || index >= StringCount()) return false;
  mStrings[static_cast<size_t>(index)] = text ? text : u"";
  return true;
}

void StringListParameter::toString(ParamValue valueNormalized, String128 string) const {
  if (!string) return;
  // An index that has no string gives empty text.
  auto index = static_cast<int32>(toPlain(valueNormalized));
  if (index >= 0 && index < StringCount())
    SetText(string, mStrings[static_cast<size_t>(index)].c_str());
  else
    string[0] = 0;
}

bool StringListParameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
  if (!string) return false;
  for (int32 i = 0; i < StringCount(); ++i) {
    if (SameText(string, mStrings[static_cast<size_t>(i)])) {
      valueNormalized = toNormalized(i);
      return true;
    }
  }
  return false;
}

ParamValue StringListParameter::toPlain(ParamValue valueNormalized) const {
  if (mInfo.stepCount <= 0) return 0;
  // Rounds to the nearest index instead of banding: with stepCount 2, 0.3 gives floor(0.6 + 0.5) =
  // 1.
  return std::floor(std::clamp(valueNormalized, 0.0, 1.0) * mInfo.stepCount + 0.5);
}

ParamValue StringListParameter::toNormalized(ParamValue plainValue) const {
  if (mInfo.stepCount <= 0) return 0;
  return std::clamp(plainValue / mInfo.stepCount, 0.0, 1.0);
}

Parameter* ParameterContainer::addParameter(Parameter* p) {
  // The container owns p from this line on. A null or duplicate-id parameter is therefore deleted
  // on return, and the caller gets nullptr and must not use p again.
  std::unique_ptr<Parameter> owned(p);
  if (!p || mById.count(p->getInfo().id)) return nullptr;
  // The map records the index the parameter is about to take in mParams.
  mById.emplace(p->getInfo().id, mParams.size());
  mParams.push_back(std::move(owned));
  return p;
}

Parameter* ParameterContainer::addParameter(const char16* title, const char16* units, int32 stepCount,
                                            ParamValue defaultNormalized, int32 flags, ParamID id, UnitID unitId,
                                            const char16* shortTitle) {
  return addParameter(new Parameter(title, id, units, defaultNormalized, stepCount, flags, unitId, shortTitle));
}

Parameter* ParameterContainer::getParameter(ParamID id) const {
  auto it = mById.find(id);
  return it == mById.end() ? nullptr : mParams[it->second].get();
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return mParams[static_cast<size_t>(index)].get();
}

void ParameterContainer::removeAll() {
  // Both containers are emptied together so that no id is left pointing at a removed position.
  mParams.clear();
  mById.clear();
}

}  // namespace vst3
