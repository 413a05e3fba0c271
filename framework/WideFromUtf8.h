#pragma once

#include <cstdint>

#include "GrowBuffer.h"
#include "WideChar.h"

namespace fx {

// A UTF-16 copy of a UTF-8 text, for the platform's wide-character interfaces (file names, web view texts).
// Invalid UTF-8 becomes U+FFFD; when memory runs out the copy is the empty text.
class WideFromUtf8 {
 public:
  explicit WideFromUtf8(const char* utf8);
  WideFromUtf8(const WideFromUtf8&) = delete;
  WideFromUtf8& operator=(const WideFromUtf8&) = delete;

  // The NUL-terminated UTF-16 text; never null.
  const WideChar* Get() const;
  // UTF-16 units before the NUL.
  int32_t GetLength() const;

 private:
  GrowBuffer mBuf{GrowBuffer::kPageGranularity};
};

// The conversions underneath, with the contract of the Windows code-page calls: the whole NUL-terminated
// input is converted, NUL included. With out null (or outCount 0) the result is the number of units/bytes
// needed; otherwise the number written, or 0 when out is too small. Malformed input (invalid UTF-8 bytes,
// unpaired surrogates) is replaced by U+FFFD.
int32_t Utf16FromUtf8(const char* utf8, WideChar* out, int32_t outCount);
int32_t Utf8FromUtf16(const WideChar* utf16, char* out, int32_t outCount);

}  // namespace fx
