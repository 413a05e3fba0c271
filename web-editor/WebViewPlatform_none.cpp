// The web view of builds without a browser control: it never opens, so opening the editor yields no view
// and everything sent to the page is dropped, as it is on any platform while no control is live.
#include "IWebView.h"

namespace fx {
namespace {

class NoWebViewImpl final : public IWebViewImpl {
 public:
  void* OpenWebView(void*, float, float, float, float, float) override { return nullptr; }
  void DisposeWebView() override {}
  void SetWebViewHidden(bool) override {}
  void LoadHtmlString(const char*) override {}
  void NavigateToUrl(const char*) override {}
  void LoadLocalFile(const char*, const char*) override {}
  void ReloadPage() override {}
  void EvaluateJavaScript(const char*, ScriptCompletion) override {}
  void SetViewBounds(float, float, float, float, float) override {}
  void GetContentFolder(GrowString& out) const override { out.Set(""); }
};

}  // namespace

std::unique_ptr<IWebViewImpl> MakePlatformWebViewImpl(IWebView&) { return std::make_unique<NoWebViewImpl>(); }

}  // namespace fx
