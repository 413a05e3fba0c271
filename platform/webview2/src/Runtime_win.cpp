// Windows: the loader beside the module, else the installed runtime found through the updater's registry
// entries. Libraries that served once stay loaded for the life of the process (the runtime keeps objects
// of its own alive past any one editor).
#include <windows.h>

#include <string>
#include <vector>

#include <webview2/Runtime.h>

namespace wv2 {
namespace {

// The stable (Evergreen) runtime's updater entry.
constexpr wchar_t kStableClientState[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

#if defined(_M_ARM64) || defined(__aarch64__)
constexpr wchar_t kRuntimeDll[] = L"\\EBWebView\\arm64\\EmbeddedBrowserWebView.dll";
#elif defined(_WIN64)
constexpr wchar_t kRuntimeDll[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
#else
constexpr wchar_t kRuntimeDll[] = L"\\EBWebView\\x86\\EmbeddedBrowserWebView.dll";
#endif

std::wstring ModuleFolderOf(const void* code) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(code), &module))
    return {};
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

template <class Fn>
Fn Export(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct RegistryEntry {
  HKEY hive;
  std::wstring key;
};

// Where an installed runtime may be registered, in the order searched. Every registry read of the lookup
// goes through here, so the variable that moves the entry (tests) leaves nothing else to read.
std::vector<RegistryEntry> RuntimeRegistryEntries() {
  std::wstring name;
  for (const char* c = kRuntimeKeyVariable; *c; ++c) name.push_back(wchar_t(*c));
  wchar_t moved[512] = {};
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(name.c_str(), moved, DWORD(sizeof(moved) / sizeof(moved[0])));
  // Unmoved: the machine-wide installation first, then the user's own.
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
    return {{HKEY_LOCAL_MACHINE, kStableClientState}, {HKEY_CURRENT_USER, kStableClientState}};
  if (n == 0 || n >= sizeof(moved) / sizeof(moved[0])) return {};
  return {{HKEY_CURRENT_USER, std::wstring(moved, n)}};
}

// The installed runtime's folder from one registry entry; empty when it has none or it is too old.
std::wstring InstalledRuntimeFolder(const RegistryEntry& entry) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(entry.hive, entry.key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return {};
  wchar_t value[MAX_PATH + 1] = {};
  DWORD type = 0;
  DWORD bytes = sizeof(value) - sizeof(wchar_t);
  const LONG result = RegQueryValueExW(key, L"EBWebView", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  value[bytes / sizeof(wchar_t)] = 0;
  std::wstring folder(value);
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  int version[4] = {};
  if (folder.empty() || !ParseRuntimeVersion(folder.c_str(), version) ||
      !VersionAtLeast(version, kMinimumRuntimeVersion))
    return {};
  return folder;
}

HRESULT StartThroughLoader(const std::wstring& loaderPath, PCWSTR userDataFolder,
                           ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  HMODULE loader = LoadLibraryExW(loaderPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!loader) return HRESULT_FROM_WIN32(GetLastError());
  auto create = Export<CreateCoreWebView2EnvironmentWithOptionsFn>(loader, "CreateCoreWebView2EnvironmentWithOptions");
  if (!create) return kFileNotFound;
  return create(nullptr, userDataFolder, options, handler);
}

HRESULT StartThroughInstalledRuntime(PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  for (const RegistryEntry& entry : RuntimeRegistryEntries()) {
    const std::wstring folder = InstalledRuntimeFolder(entry);
    if (folder.empty()) continue;
    const std::wstring dll = folder + kRuntimeDll;
    if (!FileExists(dll)) continue;
    HMODULE runtime = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!runtime) continue;
    auto create =
        Export<CreateWebViewEnvironmentWithOptionsInternalFn>(runtime, "CreateWebViewEnvironmentWithOptionsInternal");
    if (!create) continue;
    return create(TRUE, 0, userDataFolder, options, handler);
  }
  return kFileNotFound;
}

}  // namespace

HRESULT StartEnvironment(const void* codeInModule, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return kPointer;
  const std::wstring folder = ModuleFolderOf(codeInModule);
  if (!folder.empty()) {
    std::wstring loader = folder;
    for (const char* c = kLoaderFileName; *c; ++c) loader.push_back(wchar_t(*c));
    if (FileExists(loader)) return StartThroughLoader(loader, userDataFolder, options, handler);
  }
  return StartThroughInstalledRuntime(userDataFolder, options, handler);
}

}  // namespace wv2
