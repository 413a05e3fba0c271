#pragma once
// UTF-8 and UTF-16 conversions for the fixed text fields of the interface records.
#include <string>
#include <string_view>

#include <vst3/Types.h>

namespace vst3 {

// Converts UTF-8 into a buffer of maxUnits UTF-16 units, always terminated, cut at a whole character.
void Utf8ToUtf16(std::string_view in, char16* out, int32 maxUnits);
std::u16string ToUtf16(std::string_view in);
// Converts a terminated UTF-16 text (at most maxUnits read) into a buffer of maxBytes, always terminated,
// cut at a whole character. Unpaired surrogates become U+FFFD.
void Utf16ToUtf8(const char16* in, int32 maxUnits, char* out, int32 maxBytes);
std::string ToUtf8(const char16* in, int32 maxUnits = 0x7FFFFFFF);
// Copies 8-bit text into a fixed field, always terminated.
void CopyText(char8* out, int32 size, std::string_view in);

}  // namespace vst3
