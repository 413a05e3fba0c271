#include <windows.h>

#include <aaxhost/Module.h>

namespace aaxhost::platform {

namespace {

// A UTF-8 path as the wide calls take it, '/' made '\\'.
std::wstring NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native)
    if (c == '/') c = '\\';
  const int n = MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, wide.data(), n);
  return wide;
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  HMODULE h = LoadLibraryW(NativePath(path).c_str());
  if (!h && error) *error = "LoadLibraryW failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(h);
}

void* FindSymbol(void* library, const char* name) {
  return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}
bool CloseLibrary(void* library, std::string* error) {
  if (FreeLibrary(static_cast<HMODULE>(library))) return true;
  if (error) *error = "FreeLibrary failed (error " + std::to_string(GetLastError()) + ")";
  return false;
}
const char* BundleArchFolder() { return "x64"; }
const char* BinarySuffix() { return ".aaxplugin"; }
const char* PathSeparators() { return "/\\"; }

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(NativePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace aaxhost::platform
