// The Objective-C classes of the macOS web view host. Their names carry the plug-in's name and format, so
// two plug-ins built on this framework can live in one host process without their classes colliding.
#pragma once

#import <WebKit/WebKit.h>

#include "GrowString.h"

// The web view: WebKit's, with mouse interaction that can be switched off, no link previews, and a context
// menu without the items that would leave or copy out of the editor.
@interface IFxWkWebView_vTarnelPelvane_vst3 : WKWebView {
  BOOL mEnableInteraction;
}
- (void)setEnableInteraction:(BOOL)enable;
- (BOOL)enableInteraction;
@end

// Receives the page's messages and serves the custom URL scheme from local files.
@interface IFxScriptMessageHandler_vTarnelPelvane_vst3 : NSObject <WKScriptMessageHandler, WKURLSchemeHandler> {
  void* mIWebView;
  NSURL* downloadDestinationURL;
}
- (instancetype)initWithIWebView:(void*)webView;
// After this the handler forwards nothing: WebKit may hold it longer than the plug-in lives.
- (void)detachIWebView;
- (NSURL*)changeURLScheme:(NSURL*)url toScheme:(NSString*)scheme;
@end

// Navigation and download delegate. Main-frame navigations stay on the document the plug-in loaded.
@interface IFxWkWebViewDelegate_vTarnelPelvane_vst3 : NSObject <WKNavigationDelegate, WKDownloadDelegate> {
  void* mIWebView;
  NSURL* downloadDestinationURL;
  NSURL* mDocumentURL;
  NSProgress* mObservedProgress;
}
- (instancetype)initWithIWebView:(void*)webView;
- (void)detachIWebView;
// The document the plug-in is loading; the main frame may navigate only to it (and within it).
- (void)setDocumentURL:(NSURL*)url;
- (void)download:(WKDownload*)download didReceiveData:(int64_t)length;
- (void)download:(WKDownload*)download didFailWithError:(NSError*)error;
@end

// User-interface delegate: file inputs and requests for new windows.
@interface IFxWkWebViewUIDelegate_vTarnelPelvane_vst3 : NSObject <WKUIDelegate> {
  void* mIWebView;
}
- (instancetype)initWithIWebView:(void*)webView;
- (void)detachIWebView;
@end

namespace fx {
// Where a download goes by default: a new folder named by a fresh UUID in the user's temporary folder,
// then the file's name reduced to one harmless path component.
void WebViewLocalDownloadPath(const char* fileName, GrowString& localPath);
}  // namespace fx
