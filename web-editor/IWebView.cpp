/*
 * Forwards every operation of the platform-neutral web view to the platform object made at
 * construction. Null text arguments become "" before they reach that object, except a null script,
 * which is dropped. ReplaceImpl swaps the platform object while the view lives.
 */
#include "IWebView.h"

#include <utility>

namespace fx {

IWebView::IWebView(bool opaque, bool debugFeatures, const char* localScheme)
    : mOpaqueBackground(opaque), mDebugFeatures(debugFeatures) {
  mLocalScheme.Set(localScheme ? localScheme : "");
  // The platform object is made after the flags and scheme are set, so the object bound to *this
  // finds them in place.
  mImpl = MakePlatformWebViewImpl(*this);
}

IWebView::~IWebView() {
  // The platform object closes an open control when it goes.
  mImpl.reset();
}

void IWebView::ChooseDownloadPath(const char* fileName, GrowString& localPath) {
  mImpl->DefaultDownloadPath(fileName ? fileName : "", localPath);
}

void* IWebView::OpenWebView(void* parent, float x, float y, float w, float h, float scale) {
  return mImpl->OpenWebView(parent, x, y, w, h, scale);
}
void IWebView::DisposeWebView() { mImpl->DisposeWebView(); }
void IWebView::SetWebViewHidden(bool hide) { mImpl->SetWebViewHidden(hide); }
void IWebView::LoadHtmlString(const char* html) { mImpl->LoadHtmlString(html ? html : ""); }
void IWebView::NavigateToUrl(const char* url) { mImpl->NavigateToUrl(url ? url : ""); }
void IWebView::LoadLocalFile(const char* fileName, const char* bundleId) {
  mImpl->LoadLocalFile(fileName ? fileName : "", bundleId ? bundleId : "");
}
void IWebView::ReloadPage() { mImpl->ReloadPage(); }
void IWebView::EvaluateJavaScript(const char* script, ScriptCompletion completion) {
  // A null script is dropped, and its completion never runs.
  if (!script) return;
  mImpl->EvaluateJavaScript(script, std::move(completion));
}
void IWebView::SetViewBounds(float x, float y, float w, float h, float scale) {
  mImpl->SetViewBounds(x, y, w, h, scale);
}
void IWebView::GetContentFolder(GrowString& out) const { mImpl->GetContentFolder(out); }
void IWebView::SetInteractionEnabled(bool enable) { mImpl->SetInteractionEnabled(enable); }

void IWebView::ReplaceImpl(std::unique_ptr<IWebViewImpl> impl) {
  if (!impl) return;
  // The old control is disposed of before the swap; the move assignment then destroys the old
  // platform object.
  mImpl->DisposeWebView();
  mImpl = std::move(impl);
}

}  // namespace fx
