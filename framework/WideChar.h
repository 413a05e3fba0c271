#pragma once

namespace fx {

// A UTF-16 code unit as the platform's wide interfaces take it (wchar_t is 16 bits only on Windows).
#ifdef _WIN32
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif

static_assert(sizeof(WideChar) == 2, "WideChar holds one UTF-16 unit");

}  // namespace fx
