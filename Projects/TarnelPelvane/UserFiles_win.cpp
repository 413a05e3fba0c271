#include <windows.h>

#include <cstdio>

#include "UserFiles.h"

namespace UserFiles {

namespace {

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

}  // namespace

unsigned long ProcessId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

bool EnsureFolder(const std::string& folder) {
  const std::wstring w = Wide(folder);
  DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CreateDirectoryW(w.c_str(), nullptr);
  attrs = GetFileAttributesW(w.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ReadFile(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  FILE* f = _wfopen(Wide(path).c_str(), L"rb");
  if (!f) return false;
  char buf[4096];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    if (got == 0) {
      ok = !std::ferror(f);
      break;
    }
    if (out.size() + got > maxBytes) {
      ok = false;
      break;
    }
    out.append(buf, got);
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool WriteFileReplacing(const std::string& path, const void* data, size_t size) {
  const std::string tmp = TemporaryPathFor(path);
  FILE* f = _wfopen(Wide(tmp).c_str(), L"wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = RenameOver(tmp, path);
  if (!ok) RemoveFile(tmp);
  return ok;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(Wide(folder + "\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    names.push_back(Utf8(data.cFileName));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return true;
}

}  // namespace UserFiles
