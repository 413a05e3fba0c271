// The description. Assertion reports name this unit "IFxAAX_Describe".
#include <algorithm>
#include <cstdio>
#include <string>

#include <aax/AAX_Assert.h>

#include "AAX_CIFxParameters.h"
#include "IFxAAXDescribe.h"
#include "IFxProcessor.h"

namespace fx {

namespace {
constexpr const char* kUnit = "IFxAAX_Describe";

// Indexed by channel count minus one. The entries for 11 to 15 channels hold AAX_eStemFormat_None,
// so those counts get no stem format even though they are in range.
constexpr AAX_EStemFormat kStemFormats[16] = {
    0x00000001, 0x00010002, 0x00020003, 0x000E0004, 0x00050005, 0x00060006, 0x000B0007, 0x000C0008,
    0x00120009, 0x000D000A, AAX_eStemFormat_None, AAX_eStemFormat_None, AAX_eStemFormat_None,
    AAX_eStemFormat_None, AAX_eStemFormat_None, 0x00130010};

// Reports the failure and keeps describing.
void ReportFailure(AAX_Result err, int line) {
  // A successful result passes without a report, so a caller can hand over an accumulated result
  // whatever it holds.
  if (err != AAX_SUCCESS) AAX_CHostServices::HandleAssertFailure(kUnit, line, "err == AAX_SUCCESS");
}

}  // namespace

// Zero, negative and over-16 counts return before the table is read, which keeps channels - 1
// within 0 to 15. For example, 2 channels reads kStemFormats[1].
AAX_EStemFormat StemFormatForChannels(int channels) {
  if (channels < 1 || channels > 16) return AAX_eStemFormat_None;
  return kStemFormats[channels - 1];
}

// Writes only the per-layout fields. The caller passes a fresh record, so global MIDI, meters,
// hybrid formats and the flags keep the record's defaults.
void FillAAXComponentSetup(const ChannelLayout& layout, AAX_CTypeID nativeId, AAX_CTypeID audioSuiteId,
                           AAX_CTypeID manufacturerId, AAX_CTypeID productId, IFxAAXComponentSetup& setupInfo) {
  // The main stems come from bus 0 of each direction. A layout with no input bus gets
  // AAX_eStemFormat_None as its input stem format.
  setupInfo.mInputStemFormat =
      layout.NBuses(kBusInput) > 0 ? StemFormatForChannels(layout.BusChannels(kBusInput, 0)) : AAX_eStemFormat_None;
  setupInfo.mOutputStemFormat =
      layout.NBuses(kBusOutput) > 0 ? StemFormatForChannels(layout.BusChannels(kBusOutput, 0)) : AAX_eStemFormat_None;

  // The name and format arrays hold 32 stems; buses beyond them are not described.
  const int auxStems = layout.NBuses(kBusOutput) - 1;
  // Output bus 0 is the main output, so each further output bus becomes an aux stem. With one or
  // zero output buses, auxStems is 0 or -1, and the clamp makes both 0. For example, 4 output
  // buses give 3 aux stems, named "Output 2" to "Output 4".
  setupInfo.mNumAuxOutputStems = std::clamp(auxStems, 0, int(kMaxAuxOutputStems));
  for (int i = 0; i < setupInfo.mNumAuxOutputStems; ++i) {
    setupInfo.mAuxOutputStemFormats[i] = StemFormatForChannels(layout.BusChannels(kBusOutput, i + 1));
    // Stem i is output bus i + 1, and buses are numbered from 1 in the name, hence i + 2. The size
    // given to snprintf is 33, so a name is cut short and still ends in a terminator.
    std::snprintf(setupInfo.mAuxOutputStemNames[i], sizeof setupInfo.mAuxOutputStemNames[i], "Output %i", i + 2);
  }

  // The native and AudioSuite identifiers are kept apart. DescribeComponent adds the AudioSuite
  // property only when that identifier is not AAX_TypeID_None.
  setupInfo.mManufacturerID = manufacturerId;
  setupInfo.mProductID = productId;
  setupInfo.mPluginID = nativeId;
  setupInfo.mAudioSuiteID = audioSuiteId;
  setupInfo.mCanBypass = true;

  // Neither MIDI node is requested here, so DescribeComponent registers 4 bytes of private data in
  // those fields. The node names and masks take effect only if a want flag is set later. Transport
  // is requested, which also adds the UsesTransport property.
  setupInfo.mWantsInputMIDI = false;
  setupInfo.mInputMIDINodeName = "TarnelPelvane Midi";
  setupInfo.mInputMIDIChannelMask = 1;
  setupInfo.mWantsOutputMIDI = false;
  setupInfo.mOutputMIDINodeName = "TarnelPelvane Midi";
  setupInfo.mOutputMIDIChannelMask = 0xFFFF;
  setupInfo.mWantsTransport = true;
  setupInfo.mLatency = 0;
}

// Returns AAX_ERROR_NULL_OBJECT before adding anything if the collection or the new descriptor is
// null. After that, host results are OR-ed into err, so err stays non-zero once any call has
// failed, though its value may not be a single error code.
AAX_Result DescribeAAXEffect(AAX_ICollection* collection, const IFxAAXEffectInfo& info) {
  if (!collection) return AAX_ERROR_NULL_OBJECT;
  AAX_IEffectDescriptor* effect = collection->NewDescriptor();
  if (!effect) return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = AAX_SUCCESS;
  // A null name counts as empty and adds no names.
  const std::string names = info.pluginName ? info.pluginName : "";
  // Using <= lets the loop read a last line that has no trailing newline. Trace for "Delay\nDly"
  // (size 9): the first line is "Delay" and start becomes 6. No newline follows, so end is 9, the
  // line is "Dly", start becomes 10 and the loop ends. Each line is both an effect name and a
  // package name.
  for (size_t start = 0; start <= names.size();) {
    size_t end = names.find('\n', start);
    if (end == std::string::npos) end = names.size();
    const std::string line = names.substr(start, end - start);
    if (line.empty()) break;
    err |= effect->AddName(line.c_str());
    collection->AddPackageName(line.c_str());
    start = end + 1;
  }
  err |= effect->AddCategory(0);

  OwnedPtrList<ChannelLayout> layouts;
  int maxIn = 0, maxOut = 0, maxInBuses = 0, maxOutBuses = 0;
  IFxProcessor::ParseChannelLayouts(info.channelLayouts, layouts, maxIn, maxOut, maxInBuses, maxOutBuses);

  // When the parsed maxInBuses is 2 or more, only layouts with exactly one input bus get a
  // component, and every such component asks for the side-chain input.
  const bool sideChainRoad = maxInBuses >= 2;
  int described = 0;
  // described counts components actually made and indexes the identifier table, so a skipped
  // layout uses up no identifiers. For example, if layout 0 is skipped, layout 1 takes
  // identifiers[0] and identifiers[2].
  for (int i = 0; i < layouts.GetSize(); ++i) {
    const ChannelLayout* layout = layouts.Get(i);
    if (!layout) continue;
    if (sideChainRoad && layout->NBuses(kBusInput) != 1) continue;
    // The identifier table names two components; further layouts get no component rather than borrowed
    // identifiers that would clash with another plug-in's.
    if (described >= kAAXIdentifierPairs) {
      AAX_CHostServices::HandleAssertFailure(kUnit, sideChainRoad ? 199 : 237, "n < kAAXIdentifierPairs");
      break;
    }
    IFxAAXComponentSetup setupInfo;
    FillAAXComponentSetup(*layout, info.identifiers[described], info.identifiers[described + kAAXIdentifierPairs],
                          info.manufacturerId, info.productId, setupInfo);
    if (sideChainRoad) setupInfo.mWantsSideChain = true;
    // A failing host call inside throws out of here and ends the description; the registration entry
    // turns it into the host's error result.
    const AAX_Result componentErr = AAX_CIFxParameters::DescribeComponent(*effect, setupInfo);
    // Fires if the names and category added earlier or this component failed. Describing still
    // goes on to the next layout.
    if (err != AAX_SUCCESS || componentErr != AAX_SUCCESS)
      AAX_CHostServices::HandleAssertFailure(kUnit, sideChainRoad ? 199 : 237, "err == AAX_SUCCESS");
    err |= componentErr;
    ++described;
  }

  // Both creation callbacks are added even after a failure, and their results join err.
  err |= effect->AddProcPtr(reinterpret_cast<AAX_CProcPtr>(info.newEffectParameters), kAAX_ProcPtrID_Create_EffectParameters);
  err |= effect->AddProcPtr(reinterpret_cast<AAX_CProcPtr>(info.newEffectGUI), kAAX_ProcPtrID_Create_EffectGUI);

  // An effect whose description already failed is not added.
  if (err == AAX_SUCCESS) err = collection->AddEffect(info.effectId, effect);
  // Reports either an earlier failure or the result of AddEffect. The manufacturer name and
  // package version are set on the collection whatever err holds.
  ReportFailure(err, 252);
  collection->SetManufacturerName(info.manufacturerName);
  collection->SetPackageVersion(info.packageVersion);
  return err;
}

// The global, input, output, transport, additional-MIDI and meter fields each get either their
// node or 4 bytes of private data. This keeps those render-record fields registered whether or not
// a feature is used. The only early returns that report failure without a throw are the two null
// checks.
AAX_Result AAX_CIFxParameters::DescribeComponent(AAX_IEffectDescriptor& effect, const IFxAAXComponentSetup& setupInfo) {
  AAX_CheckedResult err;
  AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
  if (!component) return AAX_ERROR_NULL_OBJECT;
  AAX_IComponentDescriptor& c = *component;
  using F = IFxAAXRenderFields;

  // A node is registered only when the set-up asks for it, which matches the render record's rule
  // that such a field is read as a node only on request.
  if (setupInfo.mWantsGlobalMIDI)
    err = c.AddMIDINode(F::kGlobalMIDINode, AAX_eMIDINodeType_Global, setupInfo.mGlobalMIDINodeName,
                        setupInfo.mGlobalMIDIEventMask);
  else
    err = c.AddPrivateData(F::kGlobalMIDINode, 4, 0);
  if (setupInfo.mWantsInputMIDI)
    err = c.AddMIDINode(F::kInputMIDINode, AAX_eMIDINodeType_LocalInput, setupInfo.mInputMIDINodeName,
                        setupInfo.mInputMIDIChannelMask);
  else
    err = c.AddPrivateData(F::kInputMIDINode, 4, 0);
  if (setupInfo.mWantsOutputMIDI)
    err = c.AddMIDINode(F::kOutputMIDINode, AAX_eMIDINodeType_LocalOutput, setupInfo.mOutputMIDINodeName,
                        setupInfo.mOutputMIDIChannelMask);
  else
    err = c.AddPrivateData(F::kOutputMIDINode, 4, 0);
  // The transport node uses a fixed name and mask; mTransportMIDINodeName is not read here.
  if (setupInfo.mWantsTransport)
    err = c.AddMIDINode(F::kTransportNode, AAX_eMIDINodeType_Transport, "Transport", 0xFFFF);
  else
    err = c.AddPrivateData(F::kTransportNode, 4, 0);

  // The loop registers all 15 fields from 8 to 22 whatever the count. Only the first
  // mNumAdditionalInputMIDINodes of them become nodes, and those share the input node's name and
  // channel mask.
  AAX_ASSERT_AT(kUnit, __LINE__, setupInfo.mNumAdditionalInputMIDINodes <= kMaxAdditionalMIDINodes);
  for (int i = 0; i < kMaxAdditionalMIDINodes; ++i) {
    if (i < setupInfo.mNumAdditionalInputMIDINodes)
      err = c.AddMIDINode(F::kFirstAdditionalInputMIDINode + i, AAX_eMIDINodeType_LocalInput,
                          setupInfo.mInputMIDINodeName, setupInfo.mInputMIDIChannelMask);
    else
      err = c.AddPrivateData(F::kFirstAdditionalInputMIDINode + i, 4, 0);
  }

  // Fields 0 to 3 are registered for every component.
  err = c.AddAudioIn(F::kAudioInputs);
  err = c.AddAudioOut(F::kAudioOutputs);
  err = c.AddAudioBufferLength(F::kBlockLength);
  err = c.AddClock(F::kClock);

  // When the count is positive, mMeterIDs must point to that many identifiers.
  if (setupInfo.mNumMeters > 0)
    err = c.AddMeters(F::kMeters, setupInfo.mMeterIDs, uint32_t(setupInfo.mNumMeters));
  else
    err = c.AddPrivateData(F::kMeters, 4, 0);

  // Field 26 is registered only for side-chain components; otherwise nothing is added for it.
  if (setupInfo.mWantsSideChain) err = c.AddSideChainIn(F::kSideChainInput);

  AAX_ASSERT_AT(kUnit, __LINE__, setupInfo.mNumAuxOutputStems <= kMaxAuxOutputStems);
  // After the assertion, the clamp keeps registration to between 0 and 32 stems; a negative count
  // registers none.
  const int auxStems = std::clamp(setupInfo.mNumAuxOutputStems, 0, int(kMaxAuxOutputStems));
  for (int i = 0; i < auxStems; ++i)
    err = c.AddAuxOutputStem(0, setupInfo.mAuxOutputStemFormats[i], setupInfo.mAuxOutputStemNames[i]);

  // Field 23 holds the instance pointer that InitFieldData writes and RenderInstances reads.
  err = c.AddPrivateData(F::kPrivateData, sizeof(AAX_SIFxPrivateData), 0);
  // PostStateNumber posts an int64_t into this field, and RenderInstances reads it as the state
  // the block renders at.
  err = c.AddDataInPort(F::kStateNumber, sizeof(int64_t), 1);

  AAX_IPropertyMap* properties = c.NewPropertyMap();
  if (!properties) return AAX_ERROR_NULL_OBJECT;
  AAX_IPropertyMap& p = *properties;
  if (setupInfo.mUsesFlag151) err = p.AddProperty(AAX_eProperty_Flag151, 1);
  const bool hybridIn = setupInfo.mHybridInputStemFormat != AAX_eStemFormat_None;
  const bool hybridOut = setupInfo.mHybridOutputStemFormat != AAX_eStemFormat_None;
  // Hybrid formats must be set or unset together. A mismatch is reported, and then neither
  // property is added.
  if (hybridIn != hybridOut)
    AAX_CHostServices::HandleAssertFailure(kUnit, __LINE__,
                                           "(AAX_eStemFormat_None != setupInfo.mHybridInputStemFormat) == "
                                           "(AAX_eStemFormat_None != setupInfo.mHybridOutputStemFormat)");
  if (hybridIn && hybridOut) {
    err = p.AddProperty(AAX_eProperty_HybridInputStemFormat, setupInfo.mHybridInputStemFormat);
    err = p.AddProperty(AAX_eProperty_HybridOutputStemFormat, setupInfo.mHybridOutputStemFormat);
  }
  // Pairs with the side-chain field registered above.
  if (setupInfo.mWantsSideChain) err = p.AddProperty(AAX_eProperty_SupportsSideChainInput, 1);
  err = p.AddProperty(AAX_eProperty_LatencyContribution, setupInfo.mLatency);
  err = p.AddProperty(AAX_eProperty_InputStemFormat, setupInfo.mInputStemFormat);
  err = p.AddProperty(AAX_eProperty_OutputStemFormat, setupInfo.mOutputStemFormat);
  err = p.AddProperty(AAX_eProperty_CanBypass, setupInfo.mCanBypass ? 1 : 0);
  err = p.AddProperty(AAX_eProperty_Flag300, 1);
  if (setupInfo.mWantsTransport) err = p.AddProperty(AAX_eProperty_UsesTransport, 1);
  err = p.AddProperty(AAX_eProperty_ManufacturerID, AAX_CPropertyValue(setupInfo.mManufacturerID));
  err = p.AddProperty(AAX_eProperty_ProductID, AAX_CPropertyValue(setupInfo.mProductID));
  err = p.AddProperty(AAX_eProperty_PlugInID_Native, AAX_CPropertyValue(setupInfo.mPluginID));
  if (setupInfo.mAudioSuiteID != AAX_TypeID_None)
    err = p.AddProperty(AAX_eProperty_PlugInID_AudioSuite, AAX_CPropertyValue(setupInfo.mAudioSuiteID));
  if (!setupInfo.mUsesFlag304) err = p.AddProperty(AAX_eProperty_Flag304, 0);

  // Every component renders through the same static RenderInstances, which finds its instance
  // through field 23. The property map is attached here, before the component joins the effect.
  err = c.AddProcessProc_Native(&AAX_CIFxParameters::RenderInstances, properties);
  err = effect.AddComponent(component);
  return err;
}

}  // namespace fx
