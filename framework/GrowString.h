#pragma once

#include <cstdarg>
#include <cstdint>

#include "GrowBuffer.h"
#include "WideChar.h"

namespace fx {

// A NUL-terminated UTF-8 text on a GrowBuffer. The buffer length counts the NUL and may run past it; the
// text length is always counted up to the first NUL. A failed growth keeps the old text.
class GrowString {
 public:
  GrowString() : mBuf(GrowBuffer::kTextGranularity) {}
  explicit GrowString(const char* text) : GrowString() { Set(text); }
  GrowString(const GrowString& other) = default;
  GrowString& operator=(const GrowString& other) = default;
  GrowString(GrowString&& other) noexcept = default;
  GrowString& operator=(GrowString&& other) noexcept = default;

  // The text; an empty text when nothing is allocated. Never null.
  const char* Get() const;
  // Writable access to the text's bytes (null when nothing is allocated).
  char* GetMutable() { return static_cast<char*>(mBuf.Get()); }
  // Bytes up to the first NUL.
  int32_t GetLength() const;
  bool IsEmpty() const { return Get()[0] == '\0'; }

  // Writes count bytes of text at offset, keeping the keepAfter bytes that followed offset behind them.
  // All three 0 empties the text; count <= 0 or offset < 0 otherwise does nothing. text may point into
  // this string's own block.
  void Splice(int32_t offset, const char* text, int32_t count, int32_t keepAfter);

  // maxLength 0: the whole text; otherwise at most maxLength bytes of it. A null text reads as "".
  void Set(const char* text, int32_t maxLength = 0);
  void Append(const char* text, int32_t maxLength = 0);
  void Insert(const char* text, int32_t position, int32_t maxLength = 0);
  void Clear() { Splice(0, nullptr, 0, 0); }

  // Formatted text of at most maxLength bytes (longer output is cut), replacing or appending.
  void Printf(int32_t maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void AppendPrintf(int32_t maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VPrintf(int32_t maxLength, const char* format, va_list args);
  void VAppendPrintf(int32_t maxLength, const char* format, va_list args);

  // Replaces the text by the UTF-8 form of a NUL-terminated UTF-16 text ("" when it cannot).
  void SetFromWide(const WideChar* wide);

  GrowBuffer& Buffer() { return mBuf; }
  const GrowBuffer& Buffer() const { return mBuf; }

 private:
  void FormatAt(int32_t start, int32_t maxLength, const char* format, va_list args);

  GrowBuffer mBuf;
};

}  // namespace fx
