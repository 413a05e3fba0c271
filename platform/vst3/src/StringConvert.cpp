/*
 * Converts text between UTF-8 and UTF-16 for the plug-in interfaces. Bad UTF-8 sequences and
 * unpaired surrogates both become U+FFFD, and every conversion stops at the first NUL. The
 * versions that fill fixed buffers always terminate their output and stop before any character
 * that would not fit whole.
 */
#include <vst3/StringConvert.h>

namespace vst3 {
namespace {

// Next code point of UTF-8 text; malformed bytes give U+FFFD and advance by one.
char32_t NextUtf8(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3
  // and 11110xxx is 4. Any other byte, including a stray continuation byte, counts as malformed.
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // 0x7F >> len keeps the payload bits of the lead byte. For C3 A9: 0xC3 & 0x1F = 3, and (3 << 6)
  // | 0x29 = 0xE9.
  char32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += len;
  // Values above U+10FFFF and surrogate values are not code points, so they become U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

int EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

void Utf8ToUtf16(std::string_view in, char16* out, int32 maxUnits) {
  if (!out || maxUnits <= 0) return;
  int32 n = 0;
  for (size_t i = 0; i < in.size() && in[i] != '\0';) {
    char32_t cp = NextUtf8(in, i);
    int need = cp >= 0x10000 ? 2 : 1;
    // One unit is kept for the terminator, and a pair that would not fit is never split. With
    // maxUnits 128, at most 127 units are written.
    if (n + need > maxUnits - 1) break;
    if (need == 2) {
      // U+1F600 becomes 0xF600 here, which gives the units 0xD83D and 0xDE00.
      cp -= 0x10000;
      out[n++] = static_cast<char16>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16>(cp);
    }
  }
  out[n] = 0;
}

std::u16string ToUtf16(std::string_view in) {
  std::u16string r;
  for (size_t i = 0; i < in.size() && in[i] != '\0';) {
    char32_t cp = NextUtf8(in, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      r.push_back(static_cast<char16>(0xD800 + (cp >> 10)));
      r.push_back(static_cast<char16>(0xDC00 + (cp & 0x3FF)));
    } else {
      r.push_back(static_cast<char16>(cp));
    }
  }
  return r;
}

void Utf16ToUtf8(const char16* in, int32 maxUnits, char* out, int32 maxBytes) {
  if (!out || maxBytes <= 0) return;
  int32 n = 0;
  for (int32 i = 0; in && i < maxUnits && in[i] != 0;) {
    char32_t cp = in[i++];
    // A high surrogate joins the next unit only when that unit is a low surrogate within maxUnits.
    // A lone surrogate of either kind becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i < maxUnits && in[i] >= 0xDC00 && in[i] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i++] - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    char buf[4];
    int len = EncodeUtf8(cp, buf);
    // A character that would not fit whole ends the output, with one byte kept for the terminator.
    if (n + len > maxBytes - 1) break;
    for (int k = 0; k < len; ++k) out[n++] = buf[k];
  }
  out[n] = '\0';
}

std::string ToUtf8(const char16* in, int32 maxUnits) {
  std::string r;
  for (int32 i = 0; in && i < maxUnits && in[i] != 0;) {
    char32_t cp = in[i++];
    if (cp >= 0xD800 && cp <= 0xDBFF && i < maxUnits && in[i] >= 0xDC00 && in[i] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i++] - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    char buf[4];
    r.append(buf, EncodeUtf8(cp, buf));
  }
  return r;
}

void CopyText(char8* out, int32 size, std::string_view in) {
  if (!out || size <= 0) return;
  size_t n = 0;
  // Bytes are copied unchanged, stopping at a NUL or after size-1 bytes, so a multi-byte character
  // can be cut at the limit.
  for (; n < in.size() && n + 1 < static_cast<size_t>(size) && in[n] != '\0'; ++n) out[n] = in[n];
  out[n] = '\0';
}

}  // namespace vst3
