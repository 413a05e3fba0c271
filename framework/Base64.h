#pragma once

#include <cstdint>

namespace fx {

// Standard base64 ("A-Z a-z 0-9 + /", "=" padding, no line breaks) for the script bridge and the embedded
// editor document.

// Characters EncodeBase64 writes for count bytes, the NUL included: ((count + 2) / 3) * 4 + 1, computed in
// 64 bits so that no 32-bit size overflows it (1 for count <= 0).
int64_t Base64EncodedSize(int32_t count);

// Writes the base64 text of count bytes and a NUL into out, which holds Base64EncodedSize(count) characters.
// count <= 0 writes only the NUL.
void EncodeBase64(const void* bytes, char* out, int32_t count);

// Number of leading characters of text that belong to the alphabet, and the bytes they decode to
// (floor(6 * n / 8)).
int32_t Base64AlphabetRun(const char* text);
int32_t Base64DecodedSize(const char* text);

// Decodes text up to its first character outside the alphabet ("=", NUL, white space, "-" and "_" included)
// and writes at most maxBytes bytes to out; bytes of out beyond those keep their content. Returns the number
// of bytes written.
int32_t DecodeBase64(const char* text, void* out, int32_t maxBytes);

}  // namespace fx
