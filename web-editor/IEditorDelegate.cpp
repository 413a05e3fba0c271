/*
 * Default bodies of the editor delegate: it owns one IParam per requested parameter, and several
 * hooks forward to other hooks, so overriding one changes what the others reach. Values go to the
 * editor normalised by NormalizedForEditor; values from the page are denormalised, constrained and
 * clamped before they are set.
 */
#include "IEditorDelegate.h"

#include <algorithm>
#include <cmath>

namespace fx {

IEditorDelegate::IEditorDelegate(int nParams) {
  for (int i = 0; i < nParams; ++i) {
    IParam* param = new IParam();
    // When Add fails the parameter was not taken by the list, so it is deleted here and the loop
    // stops; NParams() can then be below nParams.
    if (!mParams.Add(param)) {
      delete param;
      break;
    }
  }
}

IEditorDelegate::~IEditorDelegate() { mParams.Clear(true); }

void* IEditorDelegate::OpenEditor(void* parentWindow) {
  OnEditorOpened();
  return nullptr;
}

void IEditorDelegate::CloseEditor() { OnEditorClosed(); }

void IEditorDelegate::OnEditorOpened() { SendAllValuesToEditor(); }

void IEditorDelegate::OnStateRestored() { SendAllValuesToEditor(); }

void IEditorDelegate::OnParamValueChanged(int paramIdx, ParamChangeOrigin source, int sampleOffset) {
  OnParamIndexChanged(paramIdx);
}

// Each index is reported twice: first to the processing-side hook with sampleOffset -1, then to
// the editor side.
void IEditorDelegate::OnAllParamsChanged(ParamChangeOrigin source) {
  for (int i = 0; i < NParams(); ++i) {
    OnParamValueChanged(i, source, -1);
    ReflectParamChange(i, source);
  }
}

void IEditorDelegate::PostControlMessageToUI(int ctrlTag, int msgTag, int dataSize, const void* data) {
  OnEditorMessage(msgTag, ctrlTag, dataSize, data);
}

void IEditorDelegate::PostArbitraryMessageToUI(int msgTag, int dataSize, const void* data) {
  OnEditorMessage(msgTag, -1, dataSize, data);
}

void IEditorDelegate::PostMidiToUI(const MidiMessage& msg) { OnMidiForEditor(msg); }

void IEditorDelegate::PostSysExToUI(const SysExMessage& msg) { OnSysExForEditor(msg); }

void IEditorDelegate::PostParamValueToUI(int paramIdx, double value, bool normalized) {
  ReflectParamChange(paramIdx, kOriginDelegate);
}

double IEditorDelegate::NormalizedForEditor(const IParam& param, double value) {
  // Example: with step 0.5, a value of 1.3 becomes round(2.6) × 0.5 = 1.5, and is then clamped to
  // [Min, Max]; the shape's result is clamped again to [0, 1].
  if (param.IsStepped()) value = std::round(value / param.Step()) * param.Step();
  value = std::min(std::max(value, param.Min()), param.Max());
  const double normalized = param.GetShape().Normalize(value, param);
  return std::min(std::max(normalized, 0.0), 1.0);
}

void IEditorDelegate::SendAllValuesToEditor() {
  for (int i = 0; i < NParams(); ++i) {
    const IParam* param = GetParam(i);
    if (!param) continue;
    PostParamValueToUI(i, NormalizedForEditor(*param, param->Value()), true);
  }
}

void IEditorDelegate::SetParamValueFromUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  if (!param || std::isnan(normalizedValue)) return;  // a NaN from the page never reaches the parameter
  // Constrain rounds and clamps; a stepped value is rounded again after the clamp, then clamped once more.
  double value = param->Constrain(param->GetShape().Denormalize(normalizedValue, *param));
  if (param->IsStepped()) value = std::round(value / param->Step()) * param->Step();
  value = std::min(std::max(value, param->Min()), param->Max());
  // On a stepped parameter whose step is 0, value / 0 multiplied by 0 gives NaN, which stops here
  // before Set.
  if (std::isnan(value)) return;
  param->Set(value);
  ReflectParamChange(paramIdx, kOriginUI);
}

bool IEditorDelegate::ClampEditorSize(int& width, int& height) {
  // Example: with limits 10 to 100000, a request of 5 × 200 becomes 10 × 200 and false is
  // returned, so the caller learns that the size was changed.
  if (width >= mMinWidth && width <= mMaxWidth && height >= mMinHeight && height <= mMaxHeight) return true;
  width = std::min(std::max(width, mMinWidth), mMaxWidth);
  height = std::min(std::max(height, mMinHeight), mMaxHeight);
  return false;
}

}  // namespace fx
