#include <windows.h>

#include <cli/ModuleLibrary.h>

namespace cli {

void* OpenLibrary(const std::string& path, std::string* error) {
  // LoadLibraryW searches the program's folder, the system's and PATH for a bare name: ".\\" makes it take
  // the file in the current folder, as every other file a tool is given ("C:x" names a folder already).
  std::string native = path.find_first_of("/\\:") == std::string::npos ? ".\\" + path : path;
  for (char& c : native)
    if (c == '/') c = '\\';
  const int n = MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, wide.data(), n);
  HMODULE h = LoadLibraryW(wide.c_str());
  if (!h && error) {
    // The loader checks the image itself: a file cut short anywhere in its headers or in a section it maps, or
    // built for another machine, is refused as a bad image rather than mapped (ModuleFile.h has the reason on
    // Linux, where the loader does not check).
    const DWORD code = GetLastError();
    if (code == ERROR_BAD_EXE_FORMAT || code == ERROR_EXE_MACHINE_TYPE_MISMATCH)
      *error = "'" + path + "' is cut short or is not a module for this machine (LoadLibraryW error " +
               std::to_string(code) + ")";
    else
      *error = "LoadLibraryW failed for " + path + " (error " + std::to_string(code) + ")";
  }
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
