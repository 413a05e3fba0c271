#include "GrowString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WideFromUtf8.h"

namespace fx {

namespace {

// Bytes taken from text: up to its first NUL, or, with a limit, up to the first NUL among its first
// maxLength bytes.
int32_t TextBytes(const char* text, int32_t maxLength) {
  if (!text) return 0;
  if (maxLength > 0) {
    const void* nul = std::memchr(text, 0, size_t(maxLength));
    return nul ? int32_t(static_cast<const char*>(nul) - text) : maxLength;
  }
  const size_t n = std::strlen(text);
  return n > size_t(INT32_MAX - 1) ? INT32_MAX - 1 : int32_t(n);
}

}  // namespace

const char* GrowString::Get() const {
  // Shared by every empty string; rewritten on each call so a caller that wrote into it cannot leave a
  // non-empty text behind.
  static char sEmpty = '\0';
  const char* text = static_cast<const char*>(mBuf.Get());
  if (text) return text;
  sEmpty = '\0';
  return &sEmpty;
}

int32_t GrowString::GetLength() const {
  const char* text = static_cast<const char*>(mBuf.Get());
  if (!text) return 0;
  const void* nul = std::memchr(text, 0, size_t(mBuf.GetSize()));
  return nul ? int32_t(static_cast<const char*>(nul) - text) : mBuf.GetSize();
}

void GrowString::Splice(int32_t offset, const char* text, int32_t count, int32_t keepAfter) {
  if (offset == 0 && count == 0 && keepAfter == 0) {
    if (mBuf.Resize(1)) static_cast<char*>(mBuf.Get())[0] = '\0';
    return;
  }
  if (count <= 0 || offset < 0 || keepAfter < 0) return;
  const int64_t wanted = int64_t(offset) + count + keepAfter + 1;
  if (wanted > INT32_MAX) return;  // no text of the framework comes near 2 GB; refuse rather than wrap
  const int32_t newLength = int32_t(wanted);
  const int32_t oldLength = mBuf.GetSize();
  if (newLength > oldLength) {
    const uint8_t* oldBlock = mBuf.Data();
    const int32_t oldCapacity = mBuf.Capacity();
    const bool textInside = oldBlock && text >= reinterpret_cast<const char*>(oldBlock) &&
                            text < reinterpret_cast<const char*>(oldBlock) + oldCapacity;
    const ptrdiff_t textPos = textInside ? text - reinterpret_cast<const char*>(oldBlock) : 0;
    mBuf.Resize(newLength);
    if (mBuf.GetSize() != newLength) return;
    if (textInside) text = reinterpret_cast<const char*>(mBuf.Data()) + textPos;
  }
  char* data = reinterpret_cast<char*>(mBuf.Data());
  // Text taken from this string's own block would be shifted by the move below (inserting "lo" from
  // "hello" at 0 must give "lohello"), so such a source is copied aside first.
  char* aside = nullptr;
  if (keepAfter > 0 && text >= data && text < data + mBuf.Capacity()) {
    aside = static_cast<char*>(std::malloc(size_t(count)));
    if (!aside) {
      if (newLength > oldLength) mBuf.Resize(oldLength);
      return;
    }
    std::memcpy(aside, text, size_t(count));
    text = aside;
  }
  if (keepAfter > 0) std::memmove(data + offset + count, data + offset, size_t(keepAfter));
  // memmove: with no bytes kept after, the source may still overlap the destination.
  std::memmove(data + offset, text, size_t(count));
  data[offset + count + keepAfter] = '\0';
  std::free(aside);
  if (newLength < oldLength) mBuf.Resize(newLength);
}

void GrowString::Set(const char* text, int32_t maxLength) { Splice(0, text, TextBytes(text, maxLength), 0); }

void GrowString::Append(const char* text, int32_t maxLength) {
  Splice(GetLength(), text, TextBytes(text, maxLength), 0);
}

void GrowString::Insert(const char* text, int32_t position, int32_t maxLength) {
  const int32_t length = GetLength();
  const int32_t p = std::clamp(position, int32_t(0), length);
  Splice(p, text, TextBytes(text, maxLength), length - p);
}

void GrowString::FormatAt(int32_t start, int32_t maxLength, const char* format, va_list args) {
  if (maxLength < 0 || !format) return;
  const int64_t wanted = int64_t(start) + maxLength + 1;
  if (wanted > INT32_MAX) return;
  mBuf.Resize(int32_t(wanted));
  if (mBuf.GetSize() != int32_t(wanted)) return;
  char* at = reinterpret_cast<char*>(mBuf.Data()) + start;
  const int written = std::vsnprintf(at, size_t(maxLength) + 1, format, args);
  int32_t length;
  if (written < 0 || written >= maxLength) {
    length = at[0] != '\0' ? maxLength : 0;
  } else {
    length = written;
  }
  at[length] = '\0';
  mBuf.Resize(start + length + 1);
}

void GrowString::VPrintf(int32_t maxLength, const char* format, va_list args) {
  FormatAt(0, maxLength, format, args);
}

void GrowString::VAppendPrintf(int32_t maxLength, const char* format, va_list args) {
  FormatAt(GetLength(), maxLength, format, args);
}

void GrowString::Printf(int32_t maxLength, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAt(0, maxLength, format, args);
  va_end(args);
}

void GrowString::AppendPrintf(int32_t maxLength, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAt(GetLength(), maxLength, format, args);
  va_end(args);
}

void GrowString::SetFromWide(const WideChar* wide) {
  const int32_t n = Utf8FromUtf16(wide, nullptr, 0);
  if (n > 0 && n < INT32_MAX) {
    mBuf.Resize(n + 1);
    if (mBuf.GetSize() == n + 1) {
      char* data = reinterpret_cast<char*>(mBuf.Data());
      if (Utf8FromUtf16(wide, data, n) > 0) {
        data[n] = '\0';
        return;
      }
    }
  }
  Set("");
}

}  // namespace fx
