#pragma once
// The Windows browser control behind IWebView, on the web view runtime's interfaces. The logic is the same
// wherever it builds; what touches the system (finding the runtime, posting keys, the shell, folders) comes
// from WebView2Services, which WebViewPlatform_win.cpp supplies on Windows and tests supply elsewhere.
#include <cstdint>
#include <memory>

#include <webview2/WebView2.h>

#include "GrowString.h"
#include "IWebViewImpl.h"

namespace fx {

class WebView2Services {
 public:
  virtual ~WebView2Services() = default;
  // Starts creating an environment with these options and this cache folder; the outcome reaches handler.
  // A failure returned here means no environment will come.
  virtual HRESULT StartEnvironment(PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) = 0;
  virtual void PostKeyDown(void* window, int32_t virtualKey) = 0;
  virtual bool IsOnline() = 0;
  // Opens a web address in the user's browser; true when the shell took it.
  virtual bool OpenInBrowser(void* parentWindow, const char* url) = 0;
  virtual void CacheFolder(GrowString& out) = 0;
  // Where downloads go unless the owner chooses otherwise.
  virtual void DownloadFolder(GrowString& out) = 0;
};

// The host name under which LoadLocalFile serves a local folder (a reserved example domain).
inline constexpr const char kLocalFileHost[] = "tarnelpelvane.example";
// Longest page message accepted, in UTF-16 units; longer ones are dropped.
inline constexpr int32_t kMaxPageMessageUnits = 1 << 22;

std::unique_ptr<IWebViewImpl> MakeWebView2Impl(IWebView& owner, std::unique_ptr<WebView2Services> services);

// A file name from outside text that stays inside the folder it is put in: no separators, no drive or
// stream marks, no device names, no leading or trailing dots and blanks; "download" when nothing is left.
void SafeDownloadFileName(const char* text, GrowString& out);

}  // namespace fx
