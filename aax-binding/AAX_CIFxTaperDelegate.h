#pragma once

#include <algorithm>

#include <aax/AAX_Parameter.h>

#include "IParam.h"

namespace fx {

// The taper of AAX parameters that stand for double-valued parameters: it maps through the parameter's own
// shape, step and range, so host and framework agree on every value exactly.
template <typename T = double>
class AAX_CIFxTaperDelegate : public AAX_ITaperDelegate<T> {
 public:
  explicit AAX_CIFxTaperDelegate(const IParam& param) : mParam(&param) {}
  AAX_CIFxTaperDelegate* Clone() const override { return new AAX_CIFxTaperDelegate(*mParam); }
  T GetMaximumValue() const override { return T(mParam->Max()); }
  T GetMinimumValue() const override { return T(mParam->Min()); }
  T ConstrainRealValue(T value) const override { return T(mParam->Constrain(double(value))); }
  // x itself is not clamped: the parameter's constraint does that after the shape.
  T NormalizedToReal(double x) const override {
    return T(mParam->Constrain(mParam->GetShape().Denormalize(x, *mParam)));
  }
  double RealToNormalized(T v) const override {
    const double n = mParam->GetShape().Normalize(mParam->Constrain(double(v)), *mParam);
    return std::clamp(n, 0.0, 1.0);
  }

 private:
  const IParam* mParam;
};

}  // namespace fx
