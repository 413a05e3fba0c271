// Windows loading: LoadLibraryW, then InitDll when exported, ExitDll before FreeLibrary.
#include <windows.h>

#include <vst3host/Module.h>

namespace vst3host::platform {

namespace {

// A UTF-8 path as the wide calls take it, '/' made '\\'.
std::wstring NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native)
    if (c == '/') c = '\\';
  int n = MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0);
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
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool EnterModule(void* library, std::string* error) {
  using Init = bool (*)();
  auto init = reinterpret_cast<Init>(FindSymbol(library, "InitDll"));
  if (init && !init()) {
    if (error) *error = "InitDll returned false";
    return false;
  }
  return true;
}

bool ExitModule(void* library, std::string* error) {
  using Exit = bool (*)();
  auto exitFn = reinterpret_cast<Exit>(FindSymbol(library, "ExitDll"));
  if (!exitFn || exitFn()) return true;
  if (error) *error = "ExitDll returned false";
  return false;
}

bool CloseLibrary(void* library, std::string* error) {
  if (FreeLibrary(static_cast<HMODULE>(library))) return true;
  if (error) *error = "FreeLibrary failed (error " + std::to_string(GetLastError()) + ")";
  return false;
}

const char* BundleArchFolder() { return "x86_64-win"; }
const char* BinarySuffix(const std::string&) { return ".vst3"; }
const char* PathSeparators() { return "/\\"; }

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(NativePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace vst3host::platform
