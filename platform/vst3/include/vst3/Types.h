#pragma once
// Fixed-width types, result codes and 16-byte identifiers of the VST 3 binary interface. The platform
// differences (identifier byte order, result code values) come from PlatformAbi.h, which the build picks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vst3/PlatformAbi.h>

namespace vst3 {

using int8 = char;  // plain char, signed on every supported target
using uint8 = unsigned char;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using FIDString = const char8*;
using CString = const char8*;
using UCoord = int32;

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using KnobMode = int32;
using ParamID = uint32;
using ParamValue = double;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using ColorSpec = uint32;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;

static_assert(sizeof(int8) == 1 && static_cast<int8>(-1) < 0, "int8 must be a signed plain char");
static_assert(sizeof(TBool) == 1 && sizeof(char16) == 2 && sizeof(String128) == 256);
static_assert(sizeof(void*) == 8, "this interface layer describes the 64-bit ABI only");

// Result codes: COM HRESULTs on Windows, a small sequential set elsewhere.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = abi::kComResultCodes ? static_cast<tresult>(0x80004002u) : -1;
inline constexpr tresult kInvalidArgument = abi::kComResultCodes ? static_cast<tresult>(0x80070057u) : 2;
inline constexpr tresult kNotImplemented = abi::kComResultCodes ? static_cast<tresult>(0x80004001u) : 3;
inline constexpr tresult kInternalError = abi::kComResultCodes ? static_cast<tresult>(0x80004005u) : 4;
inline constexpr tresult kNotInitialized = abi::kComResultCodes ? static_cast<tresult>(0x8000FFFFu) : 5;
inline constexpr tresult kOutOfMemory = abi::kComResultCodes ? static_cast<tresult>(0x8007000Eu) : 6;

// A 16-byte class or interface identifier in the platform's memory order. Hosts compare the raw bytes.
struct Uid {
  uint8 bytes[16];

  const char* Data() const { return reinterpret_cast<const char*>(bytes); }
  bool Matches(const void* other) const { return other && std::memcmp(bytes, other, 16) == 0; }
  friend constexpr bool operator==(const Uid& a, const Uid& b) {
    for (int i = 0; i < 16; ++i)
      if (a.bytes[i] != b.bytes[i]) return false;
    return true;
  }
};
static_assert(sizeof(Uid) == 16 && alignof(Uid) == 1);

// Builds an identifier from its four words. With COM order the first word is stored little-endian and
// the two halves of the second word each little-endian; the last two words are big-endian everywhere.
constexpr Uid MakeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4, bool comOrder = abi::kComIdentifierOrder) {
  Uid u{};
  auto be = [&u](int at, uint32 w) {
    u.bytes[at] = static_cast<uint8>(w >> 24);
    u.bytes[at + 1] = static_cast<uint8>(w >> 16);
    u.bytes[at + 2] = static_cast<uint8>(w >> 8);
    u.bytes[at + 3] = static_cast<uint8>(w);
  };
  if (comOrder) {
    u.bytes[0] = static_cast<uint8>(l1);
    u.bytes[1] = static_cast<uint8>(l1 >> 8);
    u.bytes[2] = static_cast<uint8>(l1 >> 16);
    u.bytes[3] = static_cast<uint8>(l1 >> 24);
    u.bytes[4] = static_cast<uint8>(l2 >> 16);
    u.bytes[5] = static_cast<uint8>(l2 >> 24);
    u.bytes[6] = static_cast<uint8>(l2);
    u.bytes[7] = static_cast<uint8>(l2 >> 8);
  } else {
    be(0, l1);
    be(4, l2);
  }
  be(8, l3);
  be(12, l4);
  return u;
}

// The four words back from stored bytes, the inverse of MakeUid (used for the 32-digit text form).
constexpr void UidWords(const Uid& u, uint32 out[4], bool comOrder = abi::kComIdentifierOrder) {
  auto be = [&u](int at) {
    return (uint32(u.bytes[at]) << 24) | (uint32(u.bytes[at + 1]) << 16) | (uint32(u.bytes[at + 2]) << 8) |
           uint32(u.bytes[at + 3]);
  };
  if (comOrder) {
    out[0] = uint32(u.bytes[0]) | (uint32(u.bytes[1]) << 8) | (uint32(u.bytes[2]) << 16) | (uint32(u.bytes[3]) << 24);
    out[1] = (uint32(u.bytes[5]) << 24) | (uint32(u.bytes[4]) << 16) | (uint32(u.bytes[7]) << 8) | uint32(u.bytes[6]);
  } else {
    out[0] = be(0);
    out[1] = be(4);
  }
  out[2] = be(8);
  out[3] = be(12);
}

// Reference arguments arrive from hosts as plain pointers and may be null. Called with the reference's
// address (IsNullRef(&arg)): taking the address binds nothing, and the volatile copy keeps the compiler
// from assuming a reference's address is never null, so the check survives optimisation.
template <class T>
inline bool IsNullRef(const T* address) {
  const T* volatile p = address;
  return p == nullptr;
}

// Four-character code from its characters, first character in the most significant byte.
constexpr uint32 FourCC(const char (&c)[5]) {
  return (uint32(uint8(c[0])) << 24) | (uint32(uint8(c[1])) << 16) | (uint32(uint8(c[2])) << 8) | uint32(uint8(c[3]));
}

}  // namespace vst3
