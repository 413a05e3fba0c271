#pragma once

// The plug-in class's base in the VST 3 builds (this folder is the binding folder the VST 3 targets pick).
#include "IFxVST3.h"

#if __has_include("InstanceInfo.h")
#include "InstanceInfo.h"
#else
namespace fx {
// What a binding hands the plug-in factory; it carries nothing in these builds.
struct InstanceInfo {};
}  // namespace fx
#endif

class TarnelPelvaneBinding : public fx::IFxVST3 {
 public:
  TarnelPelvaneBinding(const fx::InstanceInfo&, const fx::PluginSetup& setup) : fx::IFxVST3(setup) {}
};
