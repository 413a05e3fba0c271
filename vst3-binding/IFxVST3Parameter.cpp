/*
 * Maps one framework parameter onto the VST 3 controller's parameter model and back. NormalizedOf
 * and ValueOf convert between the parameter's own range and [0, 1] through its shape. The instance
 * methods use NormalizedOf for defaults, typed texts and plain values, while the processor applies
 * host changes with ValueOf. The constructor copies title, units, step count, flags and precision
 * from the parameter once, and the bypass parameter is a separate fixed list parameter.
 */
#include "IFxVST3Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <vst3/StringConvert.h>

#include "GrowString.h"

namespace fx {

double IFxVST3Parameter::NormalizedOf(const IParam& param, double value) {
  return std::clamp(param.GetShape().Normalize(param.Constrain(value), param), 0.0, 1.0);
}

double IFxVST3Parameter::ValueOf(const IParam& param, double normalized) {
  if (std::isnan(normalized)) return normalized;
  double v = param.Constrain(param.GetShape().Denormalize(normalized, param));
  // A stepped value snaps to the nearest multiple of the step. For example, step 0.5 and v = 1.3
  // give round(2.6) = 3, so the value becomes 1.5. A step of zero or less skips the snapping.
  if (param.IsStepped() && param.Step() > 0) v = std::round(v / param.Step()) * param.Step();
  return std::clamp(v, param.Min(), param.Max());
}

IFxVST3Parameter::IFxVST3Parameter(IParam& param, vst3::ParamID id, vst3::UnitID unitId) : mParam(param) {
  mInfo.id = id;
  vst3::Utf8ToUtf16(param.Name(), mInfo.title, 128);
  mInfo.shortTitle[0] = 0;
  // Taken once: the units text follows the value at construction only.
  vst3::Utf8ToUtf16(param.UnitLabel(), mInfo.units, 128);
  // Any kind other than double gets one step per unit of its range. For example, an enum with
  // three entries over 0..2 gets stepCount 2, while a double parameter stays continuous at 0.
  mInfo.stepCount = param.GetKind() == IParam::kTypeDouble ? 0 : static_cast<vst3::int32>(param.Max() - param.Min());
  mInfo.defaultNormalizedValue = NormalizedOf(param, param.Default());
  mInfo.unitId = unitId;
  mInfo.flags = param.CanAutomate() ? vst3::ParameterInfo::kCanAutomate : 0;
  if (param.GetKind() == IParam::kTypeEnum) mInfo.flags |= vst3::ParameterInfo::kIsList;
  mPrecision = param.DisplayPrecision();
  mValueNormalized = mInfo.defaultNormalizedValue;
}

void IFxVST3Parameter::toString(vst3::ParamValue valueNormalized, vst3::String128 string) const {
  if (!string) return;
  GrowString text;
  mParam.FormatValue(std::isnan(valueNormalized) ? 0.0 : valueNormalized, true, text, true);
  vst3::Utf8ToUtf16(text.Get(), string, 128);
}

bool IFxVST3Parameter::fromString(const vst3::TChar* string, vst3::ParamValue& valueNormalized) const {
  if (!string) return false;
  char text[256];
  // At most 128 UTF-16 units are read, and the 256-byte buffer leaves room for multi-byte UTF-8
  // characters.
  vst3::Utf16ToUtf8(string, 128, text, sizeof text);
  double value = 0.0;
  if (!mParam.MatchValueText(text, &value)) {
    // Anything that does not start with a number would otherwise be read as 0 and stored.
    char* end = nullptr;
    double parsed = std::strtod(text, &end);
    if (end == text || !std::isfinite(parsed)) return false;
    const bool listLike = mParam.GetKind() == IParam::kTypeBool || mParam.GetKind() == IParam::kTypeEnum;
    // For bool and enum parameters the parsed number is taken as the value itself, so "2" picks
    // the entry at value 2 after Constrain. Other kinds reparse the whole text through
    // StringToValue.
    value = listLike ? mParam.Constrain(parsed) : mParam.StringToValue(text);
  }
  valueNormalized = NormalizedOf(mParam, value);
  return true;
}

vst3::ParamValue IFxVST3Parameter::toPlain(vst3::ParamValue valueNormalized) const {
  return mParam.Constrain(mParam.GetShape().Denormalize(valueNormalized, mParam));
}

vst3::ParamValue IFxVST3Parameter::toNormalized(vst3::ParamValue plainValue) const {
  return NormalizedOf(mParam, plainValue);
}

// kId is the same identifier the processor treats as bypass in ApplyParameterChanges, so the two
// must stay equal.
IFxVST3BypassParameter::IFxVST3BypassParameter()
    : vst3::StringListParameter(u"Bypass", kId, nullptr,
                                vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList |
                                    vst3::ParameterInfo::kIsBypass,
                                0) {}

}  // namespace fx
