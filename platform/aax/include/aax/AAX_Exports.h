#pragma once
// The module's entry points and the registration function the plug-in supplies. The host calls
// ACFStartup first, ACFRegisterPlugin to read the description into its collection, creates instances
// through the described procedures, and ACFShutdown last, once ACFCanUnloadNow says no object is left.
#include <cstdint>

#include "AAX_Assert.h"
#include "AAX_Collection.h"
#include "AAX_Errors.h"

#if defined(_WIN32)
#define AAX_EXPORT __declspec(dllexport)
#else
#define AAX_EXPORT __attribute__((visibility("default")))
#endif

// The version of this interface layer that ACFGetSDKVersion reports (major in the high 32 bits).
constexpr uint64_t kAAX_SDKVersion = 0x0002000000000000ull;

// Supplied by the plug-in: describes it into the collection. May throw (AAX_CheckedResult); the entry
// point turns that into an error result.
AAX_Result AAXRegisterPlugin(AAX_ICollection* collection);

// Function types of the exports, for hosts that look them up by name.
extern "C" {
using ACFStartupProc = AAX_Result (*)(AAX_IHostServices* host);
using ACFShutdownProc = AAX_Result (*)(AAX_IHostServices* host);
using ACFRegisterPluginProc = AAX_Result (*)(AAX_IHostServices* host, AAX_ICollection* collection);
using ACFRegisterComponentProc = AAX_Result (*)(AAX_IHostServices* host, uint32_t index, AAX_ICollection* collection);
using ACFGetClassFactoryProc = AAX_Result (*)(AAX_IHostServices* host, uint32_t classId, void** factory);
using ACFCanUnloadNowProc = AAX_Result (*)(AAX_IHostServices* host);
using ACFGetSDKVersionProc = AAX_Result (*)(uint64_t* version);
}
