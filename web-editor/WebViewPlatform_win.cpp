// The editor's browser control on Windows: the web view host of WebView2Host.cpp with the system's services.
// The runtime is the WebView2Loader.dll beside this module when there is one, else the installed runtime;
// with neither, opening fails at once and the caller hears it (OpenWebView returns null).
#include <windows.h>
#include <shellapi.h>
#include <wininet.h>

#include <webview2/Runtime.h>

#include "Folders.h"
#include "IWebView.h"
#include "KeyStroke.h"
#include "WebView2Host.h"
#include "WideFromUtf8.h"

namespace fx {
namespace {

class WindowsWebView2Services final : public WebView2Services {
 public:
  ~WindowsWebView2Services() override {
    if (mComInitialized) CoUninitialize();
  }

  HRESULT StartEnvironment(PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    // The web view lives in a single-threaded apartment on the host's user-interface thread. A thread the
    // host made multi-threaded cannot have one: the runtime would refuse anyway, so say so at once.
    if (!mComInitialized) {
      const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      if (FAILED(co)) return co;
      mComInitialized = true;
    }
    return wv2::StartEnvironment(reinterpret_cast<const void*>(&MakePlatformWebViewImpl), userDataFolder, options,
                                 handler);
  }

  void PostKeyDown(void* window, int32_t virtualKey) override { PostKeyDownToWindow(window, virtualKey); }

  bool IsOnline() override {
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
  }

  bool OpenInBrowser(void* parentWindow, const char* url) override {
    WideFromUtf8 wide(url);
    const HINSTANCE result =
        ShellExecuteW(static_cast<HWND>(parentWindow), L"open", wide.Get(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }

  void CacheFolder(GrowString& out) override { BrowserCacheFolder(out); }
  void DownloadFolder(GrowString& out) override { DesktopFolder(out); }

 private:
  bool mComInitialized = false;
};

}  // namespace

std::unique_ptr<IWebViewImpl> MakePlatformWebViewImpl(IWebView& owner) {
  return MakeWebView2Impl(owner, std::make_unique<WindowsWebView2Services>());
}

}  // namespace fx
