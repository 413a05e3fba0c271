// The editor delegate's window glue on Windows and Linux: the web view opens straight in the host's window,
// scaled to its display on the first opening, and scripts go to the web view at once. The macOS glue is
// mac-platform/WebViewEditorDelegate_mac.mm.
#include <cmath>
#include <limits>

#include "Folders.h"
#include "WebViewEditorDelegate.h"

namespace fx {
namespace {

// A scaled size truncated to an integer; sizes the page asks for are outside input, so a product beyond the
// 32-bit range saturates instead of being converted undefined.
int TruncateToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return int(v);
}

}  // namespace

void* WebViewEditorDelegate::OpenEditor(void* parentWindow) {
  mWindowScale = QueryWindowScale(parentWindow);
  // Once the host has been asked for the scaled size, the stored editor size is in window pixels already;
  // scaling it again would grow the editor by the display scale on every opening.
  const float scale = mFirstOpen ? mWindowScale : 1.0f;
  const float width = float(mEditorWidth) * scale;
  const float height = float(mEditorHeight) * scale;
  if (mFirstOpen) {
    SetEditorSizeFromUI(TruncateToInt(width), TruncateToInt(height), true);
    mFirstOpen = false;
  }
  return OpenWebView(parentWindow, 0.0f, 0.0f, width, height, 1.0f);
}

float WebViewEditorDelegate::QueryWindowScale(void* parentWindow) { return WindowScaleFactor(parentWindow); }

void WebViewEditorDelegate::HostWindowResized(int width, int height) {
  SetViewBounds(0.0f, 0.0f, float(width), float(height), 1.0f);
  SetEditorSizeFromUI(width, height, false);
}

bool WebViewEditorDelegate::SetScaledEditorSize(int width, int height) {
  const int scaledWidth = TruncateToInt(float(width) * mWindowScale);
  const int scaledHeight = TruncateToInt(float(height) * mWindowScale);
  SetViewBounds(0.0f, 0.0f, float(scaledWidth), float(scaledHeight), 1.0f);
  return SetEditorSizeFromUI(scaledWidth, scaledHeight, true);
}

bool WebViewEditorDelegate::OnKeyPressed(const KeyStroke& key) {
  if (key.virtualKey != 32) return false;
  PostKeyDownToWindow(mKeyTargetWindow, 32);
  return true;
}

bool WebViewEditorDelegate::OnKeyReleased(const KeyStroke& key) { return true; }

void WebViewEditorDelegate::SendScript(const GrowString& script) { EvaluateJavaScript(script.Get(), {}); }

void WebViewEditorDelegate::ResizeHostView(float width, float height) {
  SetViewBounds(0.0f, 0.0f, width, height, 1.0f);
}

void WebViewEditorDelegate::ReleaseHelperView() {}

}  // namespace fx
