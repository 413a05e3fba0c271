#pragma once

#include <vst3/Parameter.h>

#include "IParam.h"

namespace fx {

// The controller-side face of one framework parameter: title, units, step count and flags come from the
// IParam, and every conversion between normalized values, plain values and texts goes through it.
class IFxVST3Parameter : public vst3::Parameter {
 public:
  IFxVST3Parameter(IParam& param, vst3::ParamID id, vst3::UnitID unitId);

  void toString(vst3::ParamValue valueNormalized, vst3::String128 string) const override;
  // A text that is neither a value text of the parameter nor a number is refused.
  bool fromString(const vst3::TChar* string, vst3::ParamValue& valueNormalized) const override;
  vst3::ParamValue toPlain(vst3::ParamValue valueNormalized) const override;
  vst3::ParamValue toNormalized(vst3::ParamValue plainValue) const override;

  const char* isA() const override { return "IFxVST3Parameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "IFxVST3Parameter") || (askBaseClass && vst3::Parameter::isTypeOf(name, true));
  }

  const IParam& Param() const { return mParam; }

  // The normalized value of a parameter value: Constrain, then the shape, clamped to [0, 1].
  static double NormalizedOf(const IParam& param, double value);
  // The parameter value of a normalized value: the shape, then step rounding and clamping (a stepped value
  // is rounded again after the clamp). NaN when the normalized value is NaN.
  static double ValueOf(const IParam& param, double normalized);

 private:
  IParam& mParam;
};

// The host's bypass switch: a two-entry list "off"/"on" flagged as the bypass parameter.
class IFxVST3BypassParameter : public vst3::StringListParameter {
 public:
  static constexpr vst3::ParamID kId = 0x10000;
  IFxVST3BypassParameter();

  const char* isA() const override { return "IFxVST3BypassParameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "IFxVST3BypassParameter") || (askBaseClass && vst3::StringListParameter::isTypeOf(name, true));
  }
};

}  // namespace fx
