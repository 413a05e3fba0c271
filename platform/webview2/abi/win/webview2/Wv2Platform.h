#pragma once
// The Windows side of the web view interfaces: the system's own COM types and memory.
#include <windows.h>
#include <objbase.h>
#include <eventtoken.h>

#define TP_WV2_CALL STDMETHODCALLTYPE

namespace wv2 {

using WChar = wchar_t;

// Strings that cross the interfaces are allocated from the COM task allocator, whoever allocates them.
inline void* TaskAlloc(size_t bytes) { return CoTaskMemAlloc(bytes); }
inline void TaskFree(void* p) { CoTaskMemFree(p); }

}  // namespace wv2
