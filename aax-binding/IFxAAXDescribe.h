#pragma once
// The plug-in's description to the AAX host: names, category, one component per channel layout with its
// identifiers, render fields and properties, the creation callbacks, the effect identifier, the
// manufacturer name and the package version. It runs before any instance exists.
#include <cstdint>

#include <aax/AAX_Collection.h>

#include "ChannelLayout.h"
#include "IFxAAXRenderFields.h"

namespace fx {

// Native and AudioSuite identifiers: component n takes entry n and entry n + 2, for two components.
constexpr int kAAXIdentifierPairs = 2;

// What DescribeAAXEffect describes; the module fills it from the plug-in's constants.
struct IFxAAXEffectInfo {
  const char* pluginName = "";      // lines split at "\n"; an empty line ends them
  const char* channelLayouts = "";  // e.g. "1-1 2-2"
  const char* effectId = "";
  const char* manufacturerName = "";
  uint32_t packageVersion = 0;
  AAX_CTypeID manufacturerId = AAX_TypeID_None;
  AAX_CTypeID productId = AAX_TypeID_None;
  AAX_CTypeID identifiers[2 * kAAXIdentifierPairs] = {};
  AAX_CEffectParametersCreateProc newEffectParameters = nullptr;
  AAX_CEffectGUICreateProc newEffectGUI = nullptr;
};

// The stem format of a bus with this many channels (AAX_eStemFormat_None outside 1 to 16).
AAX_EStemFormat StemFormatForChannels(int channels);

// The per-layout part of a component's set-up.
void FillAAXComponentSetup(const ChannelLayout& layout, AAX_CTypeID nativeId, AAX_CTypeID audioSuiteId,
                           AAX_CTypeID manufacturerId, AAX_CTypeID productId, IFxAAXComponentSetup& setupInfo);

AAX_Result DescribeAAXEffect(AAX_ICollection* collection, const IFxAAXEffectInfo& info);

// The module's description entry (the plug-in's own constants).
AAX_Result DescribeAAXPlugIn(AAX_ICollection* collection);

}  // namespace fx
