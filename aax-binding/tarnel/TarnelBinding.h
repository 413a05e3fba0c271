#pragma once

// The plug-in class's base in the AAX builds (this folder is the binding folder the AAX targets pick).
#include "IFxAAX.h"
#include "IFxAAXView_Interface.h"

#if __has_include("InstanceInfo.h")
#include "InstanceInfo.h"
#else
namespace fx {
// What a binding hands the plug-in factory; it carries nothing in these builds.
struct InstanceInfo {};
}  // namespace fx
#endif

class TarnelPelvaneBinding : public fx::IFxAAX {
 public:
  TarnelPelvaneBinding(const fx::InstanceInfo&, const fx::PluginSetup& setup) : fx::IFxAAX(setup) {}
  fx::IFxAAXView_Interface* QueryAAXView() override { return &mAAXView; }

 private:
  fx::IFxAAXView_Interface mAAXView;
};
