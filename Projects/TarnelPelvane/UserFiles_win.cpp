/*
 * EnsureFolder for Windows, with the same steps as the POSIX version, run on the UTF-16 form of
 * the UTF-8 path.
 */
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "UserFiles.h"

namespace UserFiles {

namespace {

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  // The first call, with no buffer, returns only the length needed in wide characters; the second
  // call fills the buffer.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

}  // namespace

bool EnsureFolder(const std::string& folder) {
  const std::wstring w = Wide(folder);
  DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Its result is not checked: the attributes read again afterwards decide the answer.
  CreateDirectoryW(w.c_str(), nullptr);
  attrs = GetFileAttributesW(w.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace UserFiles
