#include <windows.h>

#include <loader/ModuleLibrary.h>

namespace loader {

namespace {

std::wstring Utf16(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

// The full path of a path taken from the current folder (and, for "C:x", from that drive's), as every other
// file a tool is given; empty with the error code in code when the system cannot make one.
std::wstring FullPath(const std::wstring& path, DWORD& code) {
  for (DWORD size = MAX_PATH;;) {
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (n == 0) {
      code = GetLastError();
      return {};
    }
    // Too small, n is the size it needs, terminator included; else the length written.
    if (n < size) {
      full.resize(n);
      return full;
    }
    size = n;
  }
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  std::wstring wide = Utf16(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // LoadLibraryW looks for a relative path in the program's folder first, so a module of that name beside the
  // tool would be taken for the one the user named: the path is made absolute first. With a full path,
  // LOAD_WITH_ALTERED_SEARCH_PATH has the module's own dependencies found in its folder, as the module is
  // built to have them, rather than in the tool's.
  DWORD code = 0;
  const std::wstring full = FullPath(wide, code);
  HMODULE h = full.empty() ? nullptr : LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!h && error) {
    if (!full.empty()) code = GetLastError();
    // The loader checks the image itself: a file cut short anywhere in its headers or in a section it maps, or
    // built for another machine, is refused as a bad image rather than mapped (ModuleFile.h has the check
    // made on Linux, where the loader does not check).
    if (full.empty())
      *error = "cannot make a full path of " + path + " (error " + std::to_string(code) + ")";
    else if (code == ERROR_BAD_EXE_FORMAT || code == ERROR_EXE_MACHINE_TYPE_MISMATCH)
      *error = "'" + path + "' is cut short or is not a module for this machine (LoadLibraryExW error " +
               std::to_string(code) + ")";
    else
      *error = "LoadLibraryExW failed for " + path + " (error " + std::to_string(code) + ")";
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

}  // namespace loader
