#pragma once

#include <string>
#include <vector>

#include "IWebView.h"

namespace fx::testing {

// A browser control for tests: it records what its owner asks of it (scripts, documents, bounds, openings)
// and lets the test play the platform's and the page's part (control created, page loaded, page messages).
// Attach it to any IWebView, for example a plug-in object, in place of the platform's control.
class RecordingWebView final : public IWebViewImpl {
 public:
  struct Rect {
    float x = 0, y = 0, w = 0, h = 0, scale = 0;
  };
  struct OpenCall {
    void* parent = nullptr;
    Rect rect;
  };

  // Replaces view's platform object by a new recording web view, which view owns, and returns it.
  static RecordingWebView& Attach(IWebView& view);

  explicit RecordingWebView(IWebView& owner) : mOwner(owner) {}

  // The platform's part.
  void FireCreated() { mOwner.OnWebViewCreated(); }
  void FireContentLoaded() { mOwner.OnWebContentLoaded(); }
  // The page's part: what the page's IFxSendMsg would hand to the owner.
  void PostPageMessage(const std::string& jsonText) { mOwner.OnPageMessage(jsonText.c_str()); }

  // Behaviour.
  bool createOnOpen = false;             // report "created" from inside OpenWebView, as a synchronous platform
  bool dropScriptsWhileClosed = false;   // lose scripts while no control is open, as the Windows host does
  void* openResult = reinterpret_cast<void*>(uintptr_t(0x1));  // what OpenWebView returns
  std::string scriptResult = "null";     // handed to a script's completion, when it has one

  // What the owner did.
  std::vector<std::string> scripts;
  std::vector<std::string> htmlLoads;
  std::vector<std::string> urlLoads;
  std::vector<OpenCall> opens;
  std::vector<Rect> bounds;
  int disposeCalls = 0;
  int droppedScripts = 0;
  bool isOpen = false;
  bool hidden = false;

  void ClearRecords();
  // The recorded scripts that begin with prefix, for example "SPVFD(".
  std::vector<std::string> ScriptsStartingWith(const std::string& prefix) const;
  // The decoded payloads of the recorded "SAMFD" calls with message tag msgTag, in order.
  std::vector<std::string> ArbitraryMessages(int msgTag) const;

  // Reads a "SAMFD(tag, size, \"base64\")" call: its tag, its size argument and the decoded payload. False
  // when script is not such a call.
  static bool ParseSAMFD(const std::string& script, int& msgTag, long long& size, std::string& payload);

  // IWebViewImpl
  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale) override;
  void DisposeWebView() override;
  void SetWebViewHidden(bool hide) override { hidden = hide; }
  void LoadHtmlString(const char* html) override { htmlLoads.emplace_back(html); }
  void NavigateToUrl(const char* url) override { urlLoads.emplace_back(url); }
  void LoadLocalFile(const char* fileName, const char* bundleId) override { urlLoads.emplace_back(fileName); }
  void ReloadPage() override {}
  void EvaluateJavaScript(const char* script, ScriptCompletion completion) override;
  void SetViewBounds(float x, float y, float w, float h, float scale) override;
  void GetContentFolder(GrowString& out) const override { out.Set(""); }

 private:
  IWebView& mOwner;
};

}  // namespace fx::testing
