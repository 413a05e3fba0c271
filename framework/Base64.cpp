/*
 * Encodes bytes into standard base64 text with "=" padding and decodes such text back to bytes.
 * SixBits is the only lookup both decoding functions share, so "=", NUL and white space all end a
 * run in the same way. The encoder indexes kAlphabet directly with six-bit values. Decoding never
 * reads past the first character outside the alphabet.
 */
#include "Base64.h"

#include <cstddef>

namespace fx {

namespace {

// Index i holds the character for the six-bit value i; SixBits is its inverse.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for every character outside the standard alphabet ("=", NUL, white space, "-" and "_" among them).
int SixBits(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int64_t Base64EncodedSize(int32_t count) {
  // For example, count 4 gives (4 + 2) / 3 * 4 + 1 = 9: eight characters and the NUL. Count 3
  // gives 5.
  if (count <= 0) return 1;
  return (int64_t(count) + 2) / 3 * 4 + 1;
}

void EncodeBase64(const void* bytes, char* out, int32_t count) {
  if (!out) return;
  const auto* in = static_cast<const unsigned char*>(bytes);
  // Indexes in size_t: the text of a count near 2^31 is longer than an int32 can address.
  size_t o = 0;
  // A null bytes pointer, or a count of zero or less, falls through to writing only the NUL.
  if (in && count > 0) {
    const size_t n = size_t(count);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
      // Three bytes are packed high-first into 24 bits and cut into four six-bit indexes from the
      // top. For example, bytes 0, 0, 1 give v = 1 and indexes 0, 0, 0, 1.
      const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
      out[o++] = kAlphabet[v >> 18];
      out[o++] = kAlphabet[(v >> 12) & 63];
      out[o++] = kAlphabet[(v >> 6) & 63];
      out[o++] = kAlphabet[v & 63];
    }
    // One byte left fills the first index and two bits of the second, so two "=" follow. Two bytes
    // left fill three indexes and one "=" follows.
    if (n - i == 1) {
      const uint32_t v = uint32_t(in[i]) << 16;
      out[o++] = kAlphabet[v >> 18];
      out[o++] = kAlphabet[(v >> 12) & 63];
      out[o++] = '=';
      out[o++] = '=';
    } else if (n - i == 2) {
      const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
      out[o++] = kAlphabet[v >> 18];
      out[o++] = kAlphabet[(v >> 12) & 63];
      out[o++] = kAlphabet[(v >> 6) & 63];
      out[o++] = '=';
    }
  }
  out[o] = '\0';
}

int32_t Base64AlphabetRun(const char* text) {
  if (!text) return 0;
  int32_t n = 0;
  while (n < INT32_MAX && SixBits(static_cast<unsigned char>(text[n])) >= 0) ++n;
  return n;
}

// The product is taken in 64 bits so that 6 * n cannot overflow. A run of 4 characters gives 24 /
// 8 = 3 bytes; a run of 6 gives 36 / 8 = 4, and the last 4 bits are dropped.
int32_t Base64DecodedSize(const char* text) { return int32_t(int64_t(Base64AlphabetRun(text)) * 6 / 8); }

int32_t DecodeBase64(const char* text, void* out, int32_t maxBytes) {
  if (!text || !out || maxBytes <= 0) return 0;
  auto* o = static_cast<unsigned char*>(out);
  int32_t written = 0;
  uint32_t accumulator = 0;
  int pending = 0;
  // The loop stops at maxBytes or at the first character outside the alphabet. The text's NUL is
  // one of those, so it ends the loop.
  for (const char* c = text; written < maxBytes; ++c) {
    const int v = SixBits(static_cast<unsigned char>(*c));
    if (v < 0) break;
    accumulator = (accumulator << 6) | uint32_t(v);
    pending += 6;
    // After each byte goes out fewer than 8 bits remain, so the accumulator never holds more than
    // 13. For example, two characters give 12 bits: the top 8 become a byte and 4 stay pending.
    // Bits still pending at the end are dropped.
    if (pending >= 8) {
      pending -= 8;
      o[written++] = static_cast<unsigned char>(accumulator >> pending);
      accumulator &= (1u << pending) - 1;  // keep only the bits still pending
    }
  }
  return written;
}

}  // namespace fx
