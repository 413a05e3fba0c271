#pragma once

// The plug-in class's base in builds on the minimal host binding (tests and the render tool). Each binding
// folder has its own TarnelBinding.h; the build target picks the folder.
#include "MiniHostBinding.h"

#if __has_include("InstanceInfo.h")
#include "InstanceInfo.h"
#else
namespace fx {
// What a binding hands the plug-in factory; it carries nothing in these builds.
struct InstanceInfo {};
}  // namespace fx
#endif

class TarnelPelvaneBinding : public fx::MiniHostBinding {
 public:
  // The minimal host drives the user-interface tick itself (PumpTick), so no timer thread is started.
  TarnelPelvaneBinding(const fx::InstanceInfo&, const fx::PluginSetup& setup)
      : fx::MiniHostBinding(setup, fx::kApiAPP, false) {}
};
