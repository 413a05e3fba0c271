/*
 * Provides the test double for the editor tests. Each bridge hook it overrides logs one line into
 * calls, and it forwards to the base delegate where the tests depend on base behaviour: parameter
 * values, keys and the opened signal. It can also be made to throw from every logging hook. Tests
 * drain the log with Take, so each check sees only the calls since the previous Take.
 */
#pragma once

#include <string>
#include <vector>

#include "WebViewEditorDelegate.h"

namespace fx::testing {

// A web view editor delegate that logs the hooks the bridge calls, one text per call, and stores a
// requested editor size as the host bindings do.
class TestDelegate : public WebViewEditorDelegate {
 public:
  explicit TestDelegate(int nParams) : WebViewEditorDelegate(nParams) {}

  std::vector<std::string> calls;
  // QueryWindowScale returns this value, so tests choose the display scale the editor sees when it
  // opens.
  float windowScale = 1.0f;
  // When true, Log throws after recording, so the line is in calls even though the hook fails.
  bool throwFromHooks = false;

  void BeginParamGestureFromUI(int paramIdx) override { Log("begin " + std::to_string(paramIdx)); }
  void EndParamGestureFromUI(int paramIdx) override { Log("end " + std::to_string(paramIdx)); }
  void SetParamValueFromUI(int paramIdx, double normalizedValue) override {
    Log("set " + std::to_string(paramIdx) + " " + std::to_string(normalizedValue));
    // Forwarding lets the parameter's stored value change, which the page message tests read back.
    WebViewEditorDelegate::SetParamValueFromUI(paramIdx, normalizedValue);
  }
  void PostArbitraryMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) override {
    // A null data pointer is logged as <null> next to its size, which tells a null payload apart
    // from an empty one.
    std::string payload = data ? std::string(static_cast<const char*>(data), size_t(dataSize)) : "<null>";
    Log("arb " + std::to_string(msgTag) + " " + std::to_string(ctrlTag) + " " + std::to_string(dataSize) + " " +
        payload);
  }
  void PostMidiFromUI(const MidiMessage& m) override {
    Log("midi " + std::to_string(m.offset) + " " + std::to_string(m.status) + " " + std::to_string(m.data1) +
        " " + std::to_string(m.data2));
  }
  bool OnKeyPressed(const KeyStroke& k) override {
    Log("down " + KeyText(k));
    return WebViewEditorDelegate::OnKeyPressed(k);
  }
  bool OnKeyReleased(const KeyStroke& k) override {
    Log("up " + KeyText(k));
    return WebViewEditorDelegate::OnKeyReleased(k);
  }
  bool SetEditorSizeFromUI(int width, int height, bool needsPlatformResize) override {
    Log("size " + std::to_string(width) + "x" + std::to_string(height) + (needsPlatformResize ? " resize" : ""));
    // Only a size that needs a platform resize is stored, so later openings reuse it, and a size
    // the host set is just logged.
    if (needsPlatformResize) {
      mEditorWidth = width;
      mEditorHeight = height;
    }
    return true;
  }
  void OnEditorOpened() override {
    Log("opened");
    WebViewEditorDelegate::OnEditorOpened();
  }
  void OnEditorClosed() override { Log("closed"); }

  // Calls logged since the last Take, cleared.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping hands back the log and leaves calls empty without copying it.
    out.swap(calls);
    return out;
  }

 protected:
  float QueryWindowScale(void*) override { return windowScale; }

 private:
  void Log(std::string text) {
    calls.push_back(std::move(text));
    // The throw comes after the push, so the call is logged whether or not the hook fails.
    if (throwFromHooks) throw std::runtime_error("hook failed");
  }
  static std::string KeyText(const KeyStroke& k) {
    return std::to_string(k.virtualKey) + " '" + k.utf8 + "'" + (k.shift ? " S" : "") + (k.ctrl ? " C" : "") +
           (k.alt ? " A" : "");
  }
};

}  // namespace fx::testing
