#include <windows.h>

#include <cli/ModuleLibrary.h>

namespace cli {

void* OpenLibrary(const std::string& path, std::string* error) {
  std::string native = path;
  for (char& c : native)
    if (c == '/') c = '\\';
  const int n = MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, wide.data(), n);
  HMODULE h = LoadLibraryW(wide.c_str());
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

}  // namespace cli
