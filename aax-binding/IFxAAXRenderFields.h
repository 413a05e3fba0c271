#pragma once
// The per-instance render record the host fills for every render call, with the field indices the
// description registers, and the component set-up record a component is described from.
#include <cstdint>

#include <aax/AAX_MIDI.h>
#include <aax/AAX_Types.h>

namespace fx {

class AAX_CIFxParameters;

constexpr int32_t kMaxAdditionalMIDINodes = 15;
constexpr int32_t kMaxAuxOutputStems = 32;

// The private data of field 23: how the static render callback finds its instance.
struct AAX_SIFxPrivateData {
  AAX_CIFxParameters* mInstance;
};
static_assert(sizeof(AAX_SIFxPrivateData) == 8, "the private data field is 8 bytes");

// 27 pointer-sized fields. A MIDI or transport field the component does not want holds a pointer to 4
// bytes of private data instead of a node, so it is only read as a node when the description asked for one.
struct IFxAAXRenderFields {
  enum Field : int32_t {
    kAudioInputs = 0,
    kAudioOutputs = 1,
    kBlockLength = 2,
    kClock = 3,
    kInputMIDINode = 4,
    kOutputMIDINode = 5,
    kGlobalMIDINode = 6,
    kTransportNode = 7,
    kFirstAdditionalInputMIDINode = 8,
    kPrivateData = 23,
    kMeters = 24,
    kStateNumber = 25,
    kSideChainInput = 26,
    kNumFields = 27,
  };

  float** mInputs;
  float** mOutputs;
  int32_t* mBlockLength;
  int64_t* mClock;
  AAX_IMIDINode* mInputNode;
  AAX_IMIDINode* mOutputNode;
  AAX_IMIDINode* mGlobalNode;
  AAX_IMIDINode* mTransportNode;
  AAX_IMIDINode* mAdditionalInputNodes[kMaxAdditionalMIDINodes];
  AAX_SIFxPrivateData* mPrivateData;
  float** mMeters;
  int64_t* mStateNumber;
  int32_t* mSideChainIndex;
};
static_assert(sizeof(IFxAAXRenderFields) == IFxAAXRenderFields::kNumFields * sizeof(void*),
              "the render record is 27 pointer-sized fields");

// What one component is described from (defaults as a fresh record has them).
struct IFxAAXComponentSetup {
  bool mWantsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mWantsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  uint32_t mInputMIDIChannelMask = 0xFFFF;
  int32_t mNumAdditionalInputMIDINodes = 0;
  bool mWantsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mWantsTransport = false;
  const char* mTransportMIDINodeName = "Transport";
  int32_t mNumMeters = 0;
  const AAX_CTypeID* mMeterIDs = nullptr;
  int32_t mNumAuxOutputStems = 0;
  char mAuxOutputStemNames[kMaxAuxOutputStems][33] = {};
  int32_t mAuxOutputStemFormats[kMaxAuxOutputStems];
  int32_t mHybridInputStemFormat = AAX_eStemFormat_None;
  int32_t mHybridOutputStemFormat = AAX_eStemFormat_None;
  int32_t mInputStemFormat = AAX_eStemFormat_Mono;
  int32_t mOutputStemFormat = AAX_eStemFormat_Mono;
  bool mUsesFlag151 = false;
  bool mCanBypass = true;
  bool mWantsSideChain = false;
  AAX_CTypeID mManufacturerID = AAX_TypeID_None;
  AAX_CTypeID mProductID = AAX_TypeID_None;
  AAX_CTypeID mPluginID = AAX_TypeID_None;
  AAX_CTypeID mAudioSuiteID = AAX_TypeID_None;
  bool mUsesFlag304 = true;
  int32_t mLatency = 0;

  IFxAAXComponentSetup() {
    for (int32_t& f : mAuxOutputStemFormats) f = AAX_eStemFormat_Mono;
  }
};

}  // namespace fx
