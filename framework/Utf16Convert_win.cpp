// UTF-8 <-> UTF-16 through the system's code-page conversions (code page UTF-8, no flags: ill-formed input
// becomes U+FFFD), always over the whole NUL-terminated text.
#include <windows.h>

#include "WideFromUtf8.h"

namespace fx {

int32_t Utf16FromUtf8(const char* utf8, WideChar* out, int32_t outCount) {
  const bool measure = !out || outCount <= 0;
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8 ? utf8 : "", -1, measure ? nullptr : out,
                                    measure ? 0 : outCount);
  return n > 0 ? n : 0;
}

int32_t Utf8FromUtf16(const WideChar* utf16, char* out, int32_t outCount) {
  const bool measure = !out || outCount <= 0;
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16 ? utf16 : L"", -1, measure ? nullptr : out,
                                    measure ? 0 : outCount, nullptr, nullptr);
  return n > 0 ? n : 0;
}

}  // namespace fx
