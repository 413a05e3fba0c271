/*
 * Backs the test platform on Windows with real objects. Fake loads the fake loader beside the
 * executable, the same library the host under test loads, and takes its control once. Parent
 * windows use a registered class whose procedure counts space key-downs per window in a map. The
 * shell and network setters do nothing, and the folders come from the module's own folder
 * functions.
 */
#include <windows.h>

#include <cstdlib>
#include <map>

#include "Folders.h"
#include "HostTestPlatform.h"

namespace hosttest {
namespace {

std::map<HWND, int>& SpaceKeys() {
  static std::map<HWND, int> keys;
  return keys;
}

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == 32) ++SpaceKeys()[window];
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

wv2fake::Control& Fake() {
  // The same library the host under test loads: the fake loader beside this executable.
  static wv2fake::Control* control = [] {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    // Cuts after the last backslash so the file name is appended to the executable's folder.
    if (slash) slash[1] = 0;
    wcscat_s(path, L"WebView2Loader.dll");
    HMODULE loader = LoadLibraryW(path);
    auto get = reinterpret_cast<TpFakeWebView2ControlFn>(
        reinterpret_cast<void*>(GetProcAddress(loader, "TpFakeWebView2Control")));
    return get ? get() : nullptr;
  }();
  // Without the fake, no test can go on.
  if (!control) std::abort();
  return *control;
}

void Attach(fx::IWebView&) {}

void* MakeParentWindow() {
  // Registers the class on the first call only.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TpHostTestParent";
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, L"TpHostTestParent", L"editor", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void DestroyParentWindow(void* window) { DestroyWindow(static_cast<HWND>(window)); }

bool Pump(const std::function<bool()>& done, int maxMs) {
  const DWORD start = GetTickCount();
  MSG msg;
  // Unsigned subtraction keeps the elapsed time right across a tick-count wraparound.
  while (!done() && GetTickCount() - start < DWORD(maxMs)) {
    // Sleeps up to 10 ms unless input arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    // Rechecks done() between messages so the pump returns as soon as the condition holds.
    while (!done() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return done();
}

// A window never seen gets a zero entry and returns 0.
int SpaceKeysAt(void* window) { return SpaceKeys()[static_cast<HWND>(window)]; }
bool HasTestShell() { return false; }
void SetOnline(bool) {}
void SetShellWorks(bool) {}
// Always empty, since nothing records browser opens here.
std::vector<std::string>& BrowserOpens() {
  static std::vector<std::string> none;
  return none;
}
void SetCacheFolder(const std::string&) {}
std::string DownloadFolder() {
  fx::GrowString folder;
  fx::DesktopFolder(folder);
  return folder.Get();
}
std::string CacheFolder() {
  fx::GrowString folder;
  fx::BrowserCacheFolder(folder);
  return folder.Get();
}

}  // namespace hosttest
