// UTF-8 <-> UTF-16 without a system converter, following the replacement rules of the Windows code-page
// calls: each maximal ill-formed subsequence of UTF-8 becomes one U+FFFD, and so does each unpaired
// surrogate of UTF-16.
#include <cstdint>

#include "WideFromUtf8.h"

namespace fx {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s, advancing s past it (past the ill-formed subsequence on error).
char32_t NextFromUtf8(const unsigned char*& s) {
  const unsigned char b0 = s[0];
  if (b0 < 0x80) {
    ++s;
    return b0;
  }
  int need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    ++s;  // continuation byte without a lead, C0/C1 or F5..FF
    return kReplacement;
  }
  ++s;
  for (int i = 0; i < need; ++i) {
    const unsigned char b = s[0];
    const unsigned char l = i == 0 ? lo : 0x80;
    const unsigned char h = i == 0 ? hi : 0xBF;
    if (b < l || b > h) return kReplacement;  // s stays on the offending byte (the NUL included)
    cp = (cp << 6) | (b & 0x3F);
    ++s;
  }
  return cp;
}

// Decodes one code point at s, advancing past it; an unpaired surrogate gives U+FFFD.
char32_t NextFromUtf16(const WideChar*& s) {
  const char32_t u = char16_t(s[0]);
  ++s;
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF) {
    const char32_t v = char16_t(s[0]);
    if (v >= 0xDC00 && v <= 0xDFFF) {
      ++s;
      return 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
    }
  }
  return kReplacement;
}

int Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

int32_t Utf16FromUtf8(const char* utf8, WideChar* out, int32_t outCount) {
  static const char kEmpty[1] = {0};
  const auto* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : kEmpty);
  const bool measure = !out || outCount <= 0;
  int64_t n = 0;
  for (;;) {
    const bool end = *s == 0;
    const char32_t cp = end ? 0 : NextFromUtf8(s);
    const int units = cp >= 0x10000 ? 2 : 1;
    if (n + units > INT32_MAX) return 0;
    if (!measure) {
      if (n + units > outCount) return 0;
      if (units == 2) {
        out[n] = WideChar(0xD800 + ((cp - 0x10000) >> 10));
        out[n + 1] = WideChar(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        out[n] = WideChar(cp);
      }
    }
    n += units;
    if (end) break;
  }
  return int32_t(n);
}

int32_t Utf8FromUtf16(const WideChar* utf16, char* out, int32_t outCount) {
  static const WideChar kEmpty[1] = {0};
  const WideChar* s = utf16 ? utf16 : kEmpty;
  const bool measure = !out || outCount <= 0;
  int64_t n = 0;
  for (;;) {
    const bool end = *s == 0;
    const char32_t cp = end ? 0 : NextFromUtf16(s);
    const int bytes = Utf8Length(cp);
    if (n + bytes > INT32_MAX) return 0;
    if (!measure) {
      if (n + bytes > outCount) return 0;
      char* o = out + n;
      switch (bytes) {
        case 1:
          o[0] = char(cp);
          break;
        case 2:
          o[0] = char(0xC0 | (cp >> 6));
          o[1] = char(0x80 | (cp & 0x3F));
          break;
        case 3:
          o[0] = char(0xE0 | (cp >> 12));
          o[1] = char(0x80 | ((cp >> 6) & 0x3F));
          o[2] = char(0x80 | (cp & 0x3F));
          break;
        default:
          o[0] = char(0xF0 | (cp >> 18));
          o[1] = char(0x80 | ((cp >> 12) & 0x3F));
          o[2] = char(0x80 | ((cp >> 6) & 0x3F));
          o[3] = char(0x80 | (cp & 0x3F));
          break;
      }
    }
    n += bytes;
    if (end) break;
  }
  return int32_t(n);
}

}  // namespace fx
