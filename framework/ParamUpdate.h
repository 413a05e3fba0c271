#pragma once

#include <cstdint>

namespace fx {

// A parameter value on its way to the editor, in the parameter's own units (not normalised).
struct ParamUpdate {
  int32_t paramIdx = 0;
  double value = 0.0;
};

}  // namespace fx
