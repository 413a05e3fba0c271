// The module's entry points. Each is a checked boundary: nothing the plug-in throws reaches the host.
#include "aax/AAX_EffectParameters.h"
#include "aax/AAX_Exports.h"

extern "C" {

AAX_EXPORT AAX_Result ACFStartup(AAX_IHostServices* host) {
  AAX_CHostServices::Set(host);
  return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFShutdown(AAX_IHostServices* host) {
  AAX_CHostServices::Set(nullptr);
  return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFRegisterPlugin(AAX_IHostServices* host, AAX_ICollection* collection) {
  if (!collection) return AAX_ERROR_NULL_ARGUMENT;
  if (host && !AAX_CHostServices::Get()) AAX_CHostServices::Set(host);
  return AAX_GuardedCall([&] { return AAXRegisterPlugin(collection); });
}

// Every component is part of the plug-in's description; there is nothing to register on its own.
AAX_EXPORT AAX_Result ACFRegisterComponent(AAX_IHostServices* host, uint32_t index, AAX_ICollection* collection) {
  return index == 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT;
}

// Objects are made only through the procedures of the description; the module has no class factories.
AAX_EXPORT AAX_Result ACFGetClassFactory(AAX_IHostServices* host, uint32_t classId, void** factory) {
  if (!factory) return AAX_ERROR_NULL_ARGUMENT;
  *factory = nullptr;
  return AAX_ERROR_UNIMPLEMENTED;
}

AAX_EXPORT AAX_Result ACFCanUnloadNow(AAX_IHostServices* host) {
  return AAX_CEffectParameters::LiveObjects() == 0 ? AAX_SUCCESS : AAX_RESULT_FALSE;
}

AAX_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version) {
  if (!version) return AAX_ERROR_NULL_ARGUMENT;
  *version = kAAX_SDKVersion;
  return AAX_SUCCESS;
}

}  // extern "C"
