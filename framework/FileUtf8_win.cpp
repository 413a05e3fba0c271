#include <io.h>
#include <share.h>
#include <windows.h>

#include <cstdio>

#include "FileUtf8.h"
#include "WideFromUtf8.h"

namespace fx {

FILE* OpenFileUtf8(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  WideFromUtf8 widePath(path);
  WideFromUtf8 wideMode(mode);
  return _wfsopen(reinterpret_cast<const wchar_t*>(widePath.Get()), reinterpret_cast<const wchar_t*>(wideMode.Get()),
                  _SH_DENYNO);
}

FILE* OpenRegularFileUtf8(const char* path) {
  FILE* f = OpenFileUtf8(path, "rb");
  if (!f) return nullptr;
  // Pipes and devices (CON, NUL, COM1, ...) are no files to read settings or presets from.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

bool ReplaceFileUtf8(const char* source, const char* target) {
  WideFromUtf8 from(source);
  WideFromUtf8 to(target);
  return MoveFileExW(reinterpret_cast<const wchar_t*>(from.Get()), reinterpret_cast<const wchar_t*>(to.Get()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFileUtf8(const char* path) {
  WideFromUtf8 wide(path);
  return DeleteFileW(reinterpret_cast<const wchar_t*>(wide.Get())) != 0;
}

bool SyncFile(FILE* file) { return _commit(_fileno(file)) == 0; }

}  // namespace fx
