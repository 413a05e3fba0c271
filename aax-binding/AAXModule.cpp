// The module's description entry and creation callbacks.
#include <aax/AAX_Exports.h>

#include "AAX_CEffectGUI_IFX.h"
#include "IFxAAXDescribe.h"
#include "TarnelPelvane.h"

namespace fx {

namespace {

// The host calls these directly: nothing a constructor throws (memory running out) may cross into it, and
// no instance is the answer it understands.
AAX_IEffectParameters* NewAAXEffectParameters() {
  try {
    TarnelPelvane* plugin = NewPluginInstance(InstanceInfo{});
    return plugin ? static_cast<AAX_CIFxParameters*>(plugin) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

AAX_IEffectGUI* NewAAXEffectGUI() {
  try {
    return new AAX_CEffectGUI_IFX();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

AAX_Result DescribeAAXPlugIn(AAX_ICollection* collection) {
  IFxAAXEffectInfo info;
  info.pluginName = TarnelPelvane::kPluginName;
  info.channelLayouts = "1-1 2-2";
  info.effectId = "com.Tarnel.aax.TarnelPelvane";
  info.manufacturerName = "Tarnel";
  info.packageVersion = uint32_t(PackVersion(1, 1, 1));
  info.manufacturerId = AAX_FourCC("TrNl");
  info.productId = AAX_FourCC("ravO");
  info.identifiers[0] = AAX_FourCC("ROR1");
  info.identifiers[1] = AAX_FourCC("ZEV2");
  info.identifiers[2] = AAX_FourCC("ROZ1");
  info.identifiers[3] = AAX_FourCC("RAV2");
  info.newEffectParameters = &NewAAXEffectParameters;
  info.newEffectGUI = &NewAAXEffectGUI;
  return DescribeAAXEffect(collection, info);
}

}  // namespace fx

AAX_Result AAXRegisterPlugin(AAX_ICollection* collection) { return fx::DescribeAAXPlugIn(collection); }
