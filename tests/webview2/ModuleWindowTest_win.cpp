/*
 * Supports module tests under wine. CopyBundle gives each case its own copy of the module,
 * optionally with the fake loader beside it. RuntimeEntry points this process's runtime lookup at
 * a per-process registry key and removes it on destruction. The window, pump and log helpers let a
 * test drive the module and inspect the fake it loaded.
 */
#include "ModuleWindowTest_win.h"


#include <webview2/Runtime.h>

namespace moduletest {

namespace fs = std::filesystem;

fs::path CopyBundle(const fs::path& bundle, const fs::path& binaryInBundle, const std::string& tag,
                    const std::string& caseName, bool withLoader) {
  // The process id keeps parallel test processes apart, and caseName keeps cases apart within one.
  const fs::path copy = fs::temp_directory_path() / (tag + "-" + std::to_string(GetCurrentProcessId())) / caseName /
                        bundle.filename();
  const fs::path binary = copy / binaryInBundle;
  fs::create_directories(binary.parent_path());
  fs::copy_file(bundle / binaryInBundle, binary, fs::copy_options::overwrite_existing);
  if (withLoader)
    fs::copy_file(Env("TP_FAKE_LOADER"), binary.parent_path() / "WebView2Loader.dll",
                  fs::copy_options::overwrite_existing);
  return copy;
}

namespace {

constexpr wchar_t kTestKeyRoot[] = L"SOFTWARE\\TarnelPelvane Tests";

std::wstring RuntimeKeyVariable() {
  std::wstring name;
  // Widens each character of the narrow variable name by value.
  for (const char* c = wv2::kRuntimeKeyVariable; *c; ++c) name.push_back(wchar_t(*c));
  return name;
}

std::wstring OwnRuntimeKey() {
  // One key per process, so concurrent runs do not see each other's entries.
  return std::wstring(kTestKeyRoot) + L"\\webview2-runtime-" + std::to_wstring(GetCurrentProcessId());
}

}  // namespace

RuntimeEntry::RuntimeEntry() : key(OwnRuntimeKey()) {
  // Points the lookup at the process's own key before anything is registered there.
  SetEnvironmentVariableW(RuntimeKeyVariable().c_str(), key.c_str());
}

bool RuntimeEntryLeft() {
  HKEY key = nullptr;
  // True only if the key can still be opened.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, OwnRuntimeKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

RuntimeEntry::~RuntimeEntry() {
  SetEnvironmentVariableW(RuntimeKeyVariable().c_str(), nullptr);
  // The own key must go first, or deleting the root is refused.
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  // Refused while another test process still has its own key there.
  RegDeleteKeyW(HKEY_CURRENT_USER, kTestKeyRoot);
}

bool RuntimeEntry::Register(const fs::path& runtimeFolder) {
  HKEY created = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::wstring value = runtimeFolder.wstring();
  // The size counts the terminating null: a 5-character folder gives 12 bytes.
  const LONG set = RegSetValueExW(created, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(created);
  return set == ERROR_SUCCESS;
}

namespace {
LRESULT CALLBACK HostWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
}  // namespace

HWND MakeHostWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = HostWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TpModuleHostWindow";
  // Fails on every call after the first because the class exists; the window is still created from
  // it.
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

bool PumpUntil(const std::function<bool()>& done, DWORD maxMs) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!done() && GetTickCount() - start < maxMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    // Unlike hosttest::Pump, drains every queued message before checking done() again.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return done();
}

int CountLogged(wv2fake::Control& fake, const std::string& prefix) {
  int n = 0;
  for (int32_t i = 0; i < fake.LogSize(); ++i)
    if (std::string(fake.LogEntry(i)).compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

bool Logged(wv2fake::Control& fake, const std::string& prefix) { return CountLogged(fake, prefix) > 0; }

wv2fake::Control* LoadedFake(const fs::path& library) {
  // Only finds a library already loaded by that path; it never loads one.
  HMODULE loaded = GetModuleHandleW(library.wstring().c_str());
  if (!loaded) return nullptr;
  auto get = reinterpret_cast<TpFakeWebView2ControlFn>(
      reinterpret_cast<void*>(GetProcAddress(loaded, "TpFakeWebView2Control")));
  return get ? get() : nullptr;
}

}  // namespace moduletest
