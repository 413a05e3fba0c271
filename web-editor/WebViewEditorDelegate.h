#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "GrowString.h"
#include "IEditorDelegate.h"
#include "IWebView.h"

namespace fx {

// The editor delegate whose editor is an HTML page in a web view, and the script bridge between them: the
// editor-bound hooks become calls of the page's functions ("SPVFD", "SCVFD", "SCMFD", "SAMFD", "SMMFD"),
// and the JSON messages the page posts become calls of the from-editor hooks. Everything here runs on the
// user-interface thread.
class WebViewEditorDelegate : public IEditorDelegate, public IWebView {
 public:
  explicit WebViewEditorDelegate(int nParams);
  ~WebViewEditorDelegate() override;

  // Host editor calls.
  void* OpenEditor(void* parentWindow) override;
  void CloseEditor() override;
  void HostWindowResized(int width, int height) override;
  bool OnKeyPressed(const KeyStroke& key) override;
  bool OnKeyReleased(const KeyStroke& key) override;

  // Senders: one script call of the page each.
  void PostControlValueToUI(int ctrlTag, double value) override;
  void PostControlMessageToUI(int ctrlTag, int msgTag, int dataSize, const void* data) override;
  void PostArbitraryMessageToUI(int msgTag, int dataSize, const void* data) override;
  void PostMidiToUI(const MidiMessage& msg) override;
  void PostParamValueToUI(int paramIdx, double value, bool normalized) override;

  // Web view hooks. None of them lets an exception out.
  void OnWebViewCreated() override;
  void OnWebContentLoaded() override;
  // The dispatcher of the page's messages; malformed messages are dropped without a word, and so are messages
  // longer than kMaxPageMessageBytes, before they are parsed.
  void OnPageMessage(const char* jsonText) override;
  static constexpr size_t kMaxPageMessageBytes = size_t{1} << 20;

  // Asks the host for a size given in page pixels, scaled to the window's display scale (macOS: unscaled).
  bool SetScaledEditorSize(int width, int height);
  // Sizes the view that holds the web view, and the web view (macOS; elsewhere the web view only).
  void ResizeHostView(float width, float height);
  // Sends a JSON value to the page as "SAMFD" with message tag -1.
  void SendJSONFromDelegate(const nlohmann::json& value);

  // The parameter list the page builds its controls from: {"id": "params", "params": [...]}.
  nlohmann::json MakeParamListMessage() const;

  int32_t mMaxScriptLength = 0x100000;
  // Run once the web view exists; the plug-in installs the loader of its editor document here.
  std::function<void()> mPageSetupFunction;
  void* mKeyTargetWindow = nullptr;  // native window that the space key is posted to (Windows)
  void* mHelperView = nullptr;              // the view holding the web view in the host's view (macOS)
  std::deque<std::string> mPendingScripts;  // scripts waiting for the page (macOS)
  bool mContentLoaded = false;
  std::mutex mPendingScriptsLock;
  // The queue keeps the newest scripts within these bounds; an editor that never loads its page must not
  // make an instance grow without end.
  static constexpr size_t kMaxPendingScripts = 4096;
  static constexpr size_t kMaxPendingScriptBytes = size_t(16) << 20;
  float mWindowScale = 1.0f;
  bool mFirstOpen = true;
  size_t mPendingScriptBytes = 0;
  bool mFlushingScripts = false;

 protected:
  // Hands one sender's script to the web view (macOS: through the pending-script queue).
  void SendScript(const GrowString& script);
  // Evaluates script once the page has loaded; until then queues it. Scripts reach the web view in the
  // order they were sent, and never while the queue's lock is held.
  void RunOrQueueScript(const char* script);
  // Evaluates the queued scripts, oldest first.
  void FlushQueuedScripts();
  // The display scale of the host's window (WindowScaleFactor); a seam for hosts and tests that know better.
  virtual float QueryWindowScale(void* parentWindow);

 private:
  void DispatchPageMessage(const char* jsonText);
  // Lets go of the view that held the web view (macOS), on destruction.
  void ReleaseHelperView();
  void SendBase64Call(const char* head, int dataSize, const void* data);
};

}  // namespace fx
