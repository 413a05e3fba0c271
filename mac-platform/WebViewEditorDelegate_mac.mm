// The editor delegate's glue on macOS: the web view sits in a plain view of the plug-in's own, which the
// host's view holds, and every script for the page waits in the pending-script queue until the page has
// told the plug-in that it has loaded. Sizes are in points: no scaling, no first-opening size request.
#import <AppKit/AppKit.h>

#include "Folders.h"
#include "GuardedCalls.h"
#include "WebViewEditorDelegate.h"

// The view that holds the web view inside the host's view.
@interface IFxWkWebViewEditorDelegateHelper_vTarnelPelvane_vst3 : NSView {
  fx::WebViewEditorDelegate* mDelegate;
}
- (instancetype)initWithEditorDelegate:(fx::WebViewEditorDelegate*)delegate;
@end

@implementation IFxWkWebViewEditorDelegateHelper_vTarnelPelvane_vst3
- (instancetype)initWithEditorDelegate:(fx::WebViewEditorDelegate*)delegate {
  mDelegate = delegate;
  const NSRect frame = NSMakeRect(0, 0, delegate->mEditorWidth, delegate->mEditorHeight);
  if ((self = [super initWithFrame:frame])) {
    // Built at once; its creation runs the page set-up function, which loads the document.
    NSView* webView = static_cast<NSView*>(
        delegate->OpenWebView(self, 0.0f, 0.0f, float(delegate->mEditorWidth), float(delegate->mEditorHeight), 1.0f));
    if (webView) [self addSubview:webView];
  }
  return self;
}
- (void)removeFromSuperview {
  [super removeFromSuperview];
}
@end

namespace fx {
namespace {

using HelperView = IFxWkWebViewEditorDelegateHelper_vTarnelPelvane_vst3;

HelperView* Helper(void* view) { return static_cast<HelperView*>(view); }

}  // namespace

void* WebViewEditorDelegate::OpenEditor(void* parentWindow) {
  @autoreleasepool {
    // A reopening replaces the earlier view; the new web view replaces the earlier one (OpenWebView).
    ReleaseHelperView();
    HelperView* helper = [[HelperView alloc] initWithEditorDelegate:this];
    mHelperView = helper;
    if (parentWindow) [static_cast<NSView*>(parentWindow) addSubview:helper];
    [helper setFrame:NSMakeRect(0, 0, mEditorWidth, mEditorHeight)];
    SetViewBounds(0.0f, 0.0f, float(mEditorWidth), float(mEditorHeight), 1.0f);
    // The document is loaded once more; this second load is the one the page shows.
    guarded::Run(mPageSetupFunction);
    return helper;
  }
}

float WebViewEditorDelegate::QueryWindowScale(void* parentWindow) { return WindowScaleFactor(parentWindow); }

void WebViewEditorDelegate::ResizeHostView(float width, float height) {
  [Helper(mHelperView) setFrame:NSMakeRect(0, 0, width, height)];
  SetViewBounds(0.0f, 0.0f, width, height, 1.0f);
}

void WebViewEditorDelegate::HostWindowResized(int width, int height) {
  ResizeHostView(float(width), float(height));
  SetEditorSizeFromUI(width, height, false);
}

bool WebViewEditorDelegate::SetScaledEditorSize(int width, int height) {
  ResizeHostView(float(width), float(height));
  return SetEditorSizeFromUI(width, height, true);
}

// Keys the page does not handle go back to the host.
bool WebViewEditorDelegate::OnKeyPressed(const KeyStroke&) { return false; }
bool WebViewEditorDelegate::OnKeyReleased(const KeyStroke&) { return false; }

void WebViewEditorDelegate::SendScript(const GrowString& script) { RunOrQueueScript(script.Get()); }

void WebViewEditorDelegate::ReleaseHelperView() {
  if (!mHelperView) return;
  HelperView* helper = Helper(mHelperView);
  mHelperView = nullptr;
  [helper removeFromSuperview];
  [helper release];
}

}  // namespace fx
