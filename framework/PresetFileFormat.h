#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "StateChunk.h"

// Byte layout shared by the ".fxp" program and ".fxb" bank files. The header numbers are big-endian; the
// magics are stored as the four characters in order.
namespace fx::fxp {

inline constexpr char kMagicCcnK[4] = {'C', 'c', 'n', 'K'};
inline constexpr char kMagicFPCh[4] = {'F', 'P', 'C', 'h'};  // program, chunk form
inline constexpr char kMagicFxCk[4] = {'F', 'x', 'C', 'k'};  // program, parameter form
inline constexpr char kMagicFBCh[4] = {'F', 'B', 'C', 'h'};  // bank, chunk form
inline constexpr char kMagicFxBk[4] = {'F', 'x', 'B', 'k'};  // bank, parameter form
inline constexpr char kChunkTag[4] = {'t', 'f', 'f', 'p'};   // opens the chunk this framework writes
inline constexpr int32_t kChunkTagVersion = 0x00010000;       // behind the tag, little-endian
inline constexpr int32_t kFormatVersion = 1;
inline constexpr int32_t kBankFormatVersion = 2;
inline constexpr int kMinProgramSize = 20;
inline constexpr int kNameOffset = 28;
inline constexpr int kNameSize = 28;
inline constexpr int kProgramHeaderSize = 60;  // up to and including the chunk size
inline constexpr int kBankHeaderSize = 160;    // up to and including the chunk size

inline int32_t ReadBE32(const uint8_t* p) {
  return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}
inline float ReadBEFloat(const uint8_t* p) {
  const uint32_t bits = uint32_t(ReadBE32(p));
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
// Whether the count big-endian floats at p are all normalised values, finite and within 0..1: the parameter
// form's writers store nothing else, so anything else is damage or no preset at all.
inline bool NormalisedFloats(const uint8_t* p, int count) {
  for (int i = 0; i < count; ++i) {
    const float v = ReadBEFloat(p + 4 * i);
    if (!std::isfinite(v) || v < 0.0f || v > 1.0f) return false;
  }
  return true;
}
inline bool PutBE32(StateChunk& out, int32_t v) {
  const uint32_t u = uint32_t(v);
  const uint8_t b[4] = {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
  return out.PutBytes(b, 4);
}
inline bool PutLE32(StateChunk& out, int32_t v) {
  const uint32_t u = uint32_t(v);
  const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  return out.PutBytes(b, 4);
}
inline bool PutBEFloat(StateChunk& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return PutBE32(out, int32_t(bits));
}
// The program name field: at most 27 characters, the rest of the 28 bytes zero.
inline bool PutName(StateChunk& out, const char* name) {
  uint8_t field[kNameSize] = {};
  size_t n = 0;
  while (name && n < size_t(kNameSize - 1) && name[n] != '\0') ++n;
  if (n > 0) std::memcpy(field, name, n);
  return out.PutBytes(field, kNameSize);
}

}  // namespace fx::fxp
