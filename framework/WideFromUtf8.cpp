/*
 * Converts once at construction, measuring first and then writing into a buffer of two bytes per
 * unit; Get and GetLength treat a missing or short buffer as the empty text.
 */
#include "WideFromUtf8.h"

namespace fx {

WideFromUtf8::WideFromUtf8(const char* utf8) {
  int32_t count = Utf16FromUtf8(utf8, nullptr, 0);
  // A failed measure, which gives 0, still leaves room for the NUL.
  if (count < 1) count = 1;
  if (count > INT32_MAX / 2) count = 1;  // no 2 GB texts: keep the byte size representable
  mBuf.Resize(2 * count, true);
  auto* out = reinterpret_cast<WideChar*>(mBuf.Data());
  if (!out || mBuf.GetSize() < 2 * count) {
    if (out && mBuf.GetSize() >= 2) out[0] = 0;
    return;
  }
  if (Utf16FromUtf8(utf8, out, count) <= 0) out[0] = 0;
}

const WideChar* WideFromUtf8::Get() const {
  static const WideChar kEmpty[1] = {0};
  const auto* text = reinterpret_cast<const WideChar*>(mBuf.Get());
  return text && mBuf.GetSize() >= 2 ? text : kEmpty;
}

int32_t WideFromUtf8::GetLength() const {
  const WideChar* text = Get();
  // The scan stops at the buffer's end even if no NUL is found.
  const int32_t units = mBuf.GetSize() / 2;
  int32_t n = 0;
  while (n < units && text[n] != 0) ++n;
  return n;
}

}  // namespace fx
