#pragma once
// Plain types shared by the AAX host and the module: identifiers, stem formats, property numbers, the
// chunk record, strings, MIDI packets and view sizes.
#include <cstdint>

using AAX_CTypeID = uint32_t;
using AAX_CFieldIndex = int32_t;
using AAX_CSampleRate = float;
using AAX_CPropertyValue = int32_t;
using AAX_CProcPtrID = int32_t;
using AAX_CTimestamp = int64_t;

// A four-character code from its characters as written ('ravO' -> 0x7261764F).
constexpr AAX_CTypeID AAX_FourCC(const char (&c)[5]) {
  return (AAX_CTypeID(uint8_t(c[0])) << 24) | (AAX_CTypeID(uint8_t(c[1])) << 16) | (AAX_CTypeID(uint8_t(c[2])) << 8) |
         AAX_CTypeID(uint8_t(c[3]));
}

// Stem format: layout code in the high 16 bits, channel count in the low 16 bits.
using AAX_EStemFormat = int32_t;
constexpr AAX_EStemFormat AAX_eStemFormat_None = int32_t(0xFF9C0000u);
constexpr AAX_EStemFormat AAX_eStemFormat_Mono = 0x00000001;
constexpr AAX_EStemFormat AAX_eStemFormat_Stereo = 0x00010002;
constexpr int32_t AAX_STEM_FORMAT_CHANNEL_COUNT(AAX_EStemFormat format) { return int32_t(uint32_t(format) & 0xFFFFu); }

// Property numbers a component's property map carries.
enum AAX_EProperty : int32_t {
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_PlugInID_AudioSuite = 14,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
  AAX_eProperty_LatencyContribution = 56,
  AAX_eProperty_CanBypass = 60,
  AAX_eProperty_HybridOutputStemFormat = 90,
  AAX_eProperty_HybridInputStemFormat = 91,
  AAX_eProperty_SupportsSideChainInput = 116,
  AAX_eProperty_Flag151 = 151,
  AAX_eProperty_Flag300 = 300,
  AAX_eProperty_Flag304 = 304,
  AAX_eProperty_UsesTransport = 306,
};

enum AAX_EMIDINodeType : int32_t {
  AAX_eMIDINodeType_LocalInput = 0,
  AAX_eMIDINodeType_LocalOutput = 1,
  AAX_eMIDINodeType_Global = 2,
  AAX_eMIDINodeType_Transport = 3,
};

enum AAX_EParameterType : int32_t {
  AAX_eParameterType_Discrete = 0,
  AAX_eParameterType_Continuous = 1,
};

// Who moved a parameter.
enum AAX_EUpdateSource : int32_t {
  AAX_eUpdateSource_Unspecified = 0,
  AAX_eUpdateSource_Parameter = 1,
  AAX_eUpdateSource_Chunk = 2,
  AAX_eUpdateSource_Delay = 3,
};

// Procedure identifiers of the creation callbacks an effect registers.
enum AAX_EProcPtrID : AAX_CProcPtrID {
  kAAX_ProcPtrID_Create_EffectParameters = 0,
  kAAX_ProcPtrID_Create_EffectGUI = 1,
};

// Notifications a host sends to an instance.
constexpr AAX_CTypeID AAX_eNotificationEvent_EnteringOfflineMode = AAX_FourCC("AXof");
constexpr AAX_CTypeID AAX_eNotificationEvent_ExitingOfflineMode = AAX_FourCC("AXox");
constexpr AAX_CTypeID AAX_eNotificationEvent_TrackNameChanged = AAX_FourCC("AXtn");

constexpr AAX_CTypeID AAX_TypeID_None = AAX_FourCC("none");

// A view size: vertical first, as the host's window interfaces count it.
struct AAX_Point {
  float vert = 0.0f;
  float horz = 0.0f;
};

// A host-owned text handed to the plug-in (the track name of a notification).
class AAX_IString {
 public:
  virtual ~AAX_IString() = default;
  // NUL-terminated UTF-8; never null.
  virtual const char* Get() const = 0;
  virtual uint32_t Length() const = 0;
};

// The chunk record a host and the plug-in exchange. The host allocates it with room for fSize bytes of
// data after the header, fSize being the size the plug-in reported for the chunk; the plug-in writes its
// data and the number of bytes it wrote into fSize, never more than the room there is.
struct AAX_SPlugInChunkHeader {
  int32_t fSize;  // bytes of data
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  char fName[32];
};

struct AAX_SPlugInChunk : AAX_SPlugInChunkHeader {
  char fData[1];  // fSize bytes
};

// One MIDI packet: 3-byte messages in the first bytes of mData, SysEx in pieces of up to 4 bytes.
struct AAX_CMidiPacket {
  uint32_t mTimestamp = 0;  // sample offset in the block
  uint32_t mLength = 0;     // bytes used in mData
  unsigned char mData[4] = {0, 0, 0, 0};
  bool mIsImmediate = false;
};

// The packets a MIDI node delivers for one render call.
struct AAX_CMidiStream {
  uint32_t mBufferSize = 0;  // packets
  AAX_CMidiPacket* mBuffer = nullptr;
};
