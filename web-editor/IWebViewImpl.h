#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "GrowString.h"

namespace fx {

class IWebView;

// The platform's browser control behind one IWebView. Each platform supplies one (WebView2 on Windows,
// WKWebView on macOS); builds without a browser control get one that never opens. Operations without a live
// control do nothing, except that bounds and visibility wait for the next creation.
class IWebViewImpl {
 public:
  using ScriptCompletion = std::function<void(const char* result)>;

  virtual ~IWebViewImpl() = default;

  // Starts creating the control; it reports IWebView::OnWebViewCreated when it exists. Returns the platform
  // pointer, or null when no control can be made.
  virtual void* OpenWebView(void* parent, float x, float y, float w, float h, float scale) = 0;
  virtual void DisposeWebView() = 0;
  virtual void SetWebViewHidden(bool hide) = 0;
  virtual void LoadHtmlString(const char* html) = 0;
  virtual void NavigateToUrl(const char* url) = 0;
  virtual void LoadLocalFile(const char* fileName, const char* bundleId) = 0;
  virtual void ReloadPage() = 0;
  virtual void EvaluateJavaScript(const char* script, ScriptCompletion completion) = 0;
  virtual void SetViewBounds(float x, float y, float w, float h, float scale) = 0;
  virtual void GetContentFolder(GrowString& out) const = 0;
  // Lets the mouse reach the page or not (macOS; elsewhere nothing to switch).
  virtual void SetInteractionEnabled(bool enable) {}
  // Where a download goes when the owner does not choose.
  virtual void DefaultDownloadPath(const char* fileName, GrowString& localPath) const { localPath.Set(fileName); }
};

// The platform's control for owner, bound to it. Defined once per platform by the build.
std::unique_ptr<IWebViewImpl> MakePlatformWebViewImpl(IWebView& owner);

}  // namespace fx
