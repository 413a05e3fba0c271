#pragma once
// Stand-ins for the few system types the web view interfaces use, so the declarations, the host logic and
// the test runtime also build where there is no Windows. The layouts match the Windows ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#define TP_WV2_CALL

using HRESULT = int32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using UINT32 = uint32_t;
using INT64 = int64_t;
using UINT64 = uint64_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PCWSTR = const WCHAR*;
using HWND = struct HWND__*;
using HCURSOR = struct HICON__*;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct EventRegistrationToken {
  INT64 value;
};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IStream;
struct VARIANT;

namespace wv2 {

using WChar = char16_t;

inline void* TaskAlloc(size_t bytes) { return std::malloc(bytes); }
inline void TaskFree(void* p) { std::free(p); }

}  // namespace wv2
