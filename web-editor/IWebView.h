#pragma once

#include <cstdint>
#include <memory>

#include "GrowString.h"
#include "IWebViewImpl.h"

namespace fx {

// The platform-neutral face of the browser control that shows the editor's page: operations forward to the
// platform object, and what the control does comes back through the virtual hooks. Every hook may be called
// from the platform's event handlers, so overrides must not throw.
class IWebView {
 public:
  using ScriptCompletion = IWebViewImpl::ScriptCompletion;

  // localScheme: a custom URL scheme served from local files (macOS only); null counts as "".
  IWebView(bool opaque = true, bool debugFeatures = false, const char* localScheme = "");
  virtual ~IWebView();
  IWebView(const IWebView&) = delete;
  IWebView& operator=(const IWebView&) = delete;

  // Hooks, called by the platform object.
  virtual void OnWebViewCreated() {}
  virtual void OnWebContentLoaded() {}
  virtual void OnPageMessage(const char* jsonText) {}
  virtual bool AllowNavigation(const char* url) { return true; }
  virtual bool AllowDownload(const char* mimeType) { return false; }
  virtual void ChooseDownloadPath(const char* fileName, GrowString& localPath);
  virtual void OnDownloadFinished(const char* path) {}
  virtual void OnDownloadFailed(const char* path) {}
  virtual void OnDownloadProgress(int64_t received, int64_t total) {}

  // Operations.
  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale);
  void DisposeWebView();
  void SetWebViewHidden(bool hide);
  void LoadHtmlString(const char* html);
  void NavigateToUrl(const char* url);
  void LoadLocalFile(const char* fileName, const char* bundleId);
  void ReloadPage();
  void EvaluateJavaScript(const char* script, ScriptCompletion completion = {});
  void SetViewBounds(float x, float y, float w, float h, float scale);
  void GetContentFolder(GrowString& out) const;
  // macOS: with false, clicks and hovering reach nothing in the page.
  void SetInteractionEnabled(bool enable);

  bool IsOpaque() const { return mOpaqueBackground; }
  bool HasDebugFeatures() const { return mDebugFeatures; }
  const char* LocalScheme() const { return mLocalScheme.Get(); }

  // Puts another platform object in place of the current one, which is disposed of first (the recording web
  // view of the tests, or a host that embeds its own control). A null impl is ignored.
  void ReplaceImpl(std::unique_ptr<IWebViewImpl> impl);
  IWebViewImpl* Impl() const { return mImpl.get(); }

 private:
  std::unique_ptr<IWebViewImpl> mImpl;
  bool mOpaqueBackground;
  bool mDebugFeatures;
  GrowString mLocalScheme;
};

}  // namespace fx
