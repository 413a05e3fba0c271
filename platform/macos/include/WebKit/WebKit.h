// Stand-in for WebKit, which GNUstep does not have: the classes, protocols, enums and constants the
// platform layer uses, with Apple's names and signatures, so the code written against this header is the
// code a Mac compiles. Behind them is a test double (WebKit.mm): it records configuration, scripts,
// navigations and frames, "loads" a page on a run-loop turn, and runs the effects of the injected scripts
// that the plug-in relies on. TpWebKitTesting.h lets tests drive it. Apple's weak properties are plain
// non-retaining references here (the GCC runtime has no zeroing weak references).
#pragma once

#import <AppKit/AppKit.h>

// WKUserScript keeps the chosen time and returns it from injectionTime.
typedef NS_ENUM(NSInteger, WKUserScriptInjectionTime) {
  WKUserScriptInjectionTimeAtDocumentStart = 0,
  WKUserScriptInjectionTimeAtDocumentEnd = 1
};
// Both policy enums number cancel 0, allow 1 and download 2. tp_navigateToURL and tp_respondForURL
// return one of these, or -1 when the delegate never called its decision handler, a value neither
// enum uses.
typedef NS_ENUM(NSInteger, WKNavigationActionPolicy) {
  WKNavigationActionPolicyCancel = 0,
  WKNavigationActionPolicyAllow = 1,
  WKNavigationActionPolicyDownload = 2
};
typedef NS_ENUM(NSInteger, WKNavigationResponsePolicy) {
  WKNavigationResponsePolicyCancel = 0,
  WKNavigationResponsePolicyAllow = 1,
  WKNavigationResponsePolicyDownload = 2
};
// Other is -1, apart from the 0 to 4 run of the named kinds; tp_navigateToURL takes one of these
// as the action's type.
typedef NS_ENUM(NSInteger, WKNavigationType) {
  WKNavigationTypeLinkActivated = 0,
  WKNavigationTypeFormSubmitted = 1,
  WKNavigationTypeBackForward = 2,
  WKNavigationTypeReload = 3,
  WKNavigationTypeFormResubmitted = 4,
  WKNavigationTypeOther = -1
};
typedef NS_ENUM(NSInteger, WKDownloadRedirectPolicy) {
  WKDownloadRedirectPolicyCancel = 0,
  WKDownloadRedirectPolicyAllow = 1
};
typedef NS_ENUM(NSInteger, WKErrorCode) {
  WKErrorUnknown = 1,
  WKErrorWebContentProcessTerminated = 2,
  WKErrorWebViewInvalidated = 3,
  WKErrorJavaScriptExceptionOccurred = 4,
  WKErrorJavaScriptResultTypeIsUnsupported = 5
};
extern NSString* const WKErrorDomain;

// Forward declarations let the message, delegate and download types below refer to the view,
// download and controller before their interfaces appear.
@class WKWebView;
@class WKDownload;
@class WKUserContentController;

// No methods are declared; the dictionary collects what the private setters store, keyed by
// setting name with NSNumber values, and tests read it through tp_settings.
@interface WKPreferences : NSObject {
  NSMutableDictionary* _tpSettings;
}
@end

@interface WKUserScript : NSObject {
  NSString* _tpSource;
  WKUserScriptInjectionTime _tpInjectionTime;
  BOOL _tpForMainFrameOnly;
}
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
- (NSString*)source;
- (WKUserScriptInjectionTime)injectionTime;
- (BOOL)isForMainFrameOnly;
// The three fields hold the initializer's arguments and the accessors return them unchanged; the
// source is what the double reads when it runs a script's effects.
@end

@interface WKFrameInfo : NSObject {
  BOOL _tpMainFrame;
  NSURLRequest* _tpRequest;
}
- (BOOL)isMainFrame;
- (NSURLRequest*)request;
// The two accessors read the fields; no initializer is declared, so frames come only from the
// double.
@end

@interface WKScriptMessage : NSObject {
  id _tpBody;
  NSString* _tpName;
  WKWebView* _tpWebView;
  WKFrameInfo* _tpFrameInfo;
}
- (id)body;
- (NSString*)name;
- (WKWebView*)webView;
- (WKFrameInfo*)frameInfo;
// One of these is built when tp_postMessage:name: posts a body, and goes to the handler registered
// under that name.
@end

@protocol WKScriptMessageHandler <NSObject>
@required
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

@interface WKUserContentController : NSObject {
  NSMutableArray* _tpUserScripts;
  NSMutableDictionary* _tpHandlers;
}
- (NSArray*)userScripts;
- (void)addUserScript:(WKUserScript*)userScript;
- (void)removeAllUserScripts;
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler name:(NSString*)name;
- (void)removeScriptMessageHandlerForName:(NSString*)name;
// Scripts are kept in an array in the order added; handlers sit in a dictionary keyed by name,
// which tp_handlerForName reads.
@end

@protocol WKURLSchemeTask <NSObject>
- (NSURLRequest*)request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
// A handler answers a task only through these calls; TpSchemeTask records each one.
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
// tp_startSchemeTaskForURL finds the handler by the URL's scheme in the configuration and gives
// nil when none is set.
@end

@interface WKWebViewConfiguration : NSObject {
  WKPreferences* _tpPreferences;
  WKUserContentController* _tpUserContentController;
  NSMutableDictionary* _tpSchemeHandlers;
  BOOL _tpAllowUniversalAccessFromFileURLs;
}
- (WKPreferences*)preferences;
- (void)setPreferences:(WKPreferences*)preferences;
- (WKUserContentController*)userContentController;
- (void)setUserContentController:(WKUserContentController*)userContentController;
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)urlSchemeHandler forURLScheme:(NSString*)urlScheme;
- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)urlScheme;
// Preferences and the content controller can be replaced through the setters; scheme handlers are
// kept in a dictionary keyed by scheme. The universal-access flag has no setter here, and tests
// read it through tp_allowUniversalAccessFromFileURLs.
@end

@interface WKNavigation : NSObject
@end

@interface WKNavigationAction : NSObject {
  NSURLRequest* _tpRequest;
  WKFrameInfo* _tpSourceFrame;
  WKFrameInfo* _tpTargetFrame;
  WKNavigationType _tpNavigationType;
}
- (WKFrameInfo*)sourceFrame;
- (WKFrameInfo*)targetFrame;
- (WKNavigationType)navigationType;
- (NSURLRequest*)request;
- (BOOL)shouldPerformDownload;
// tp_navigateToURL builds one of these from its URL, type and main-frame flag and hands it to the
// navigation delegate.
@end

@interface WKNavigationResponse : NSObject {
  NSURLResponse* _tpResponse;
  BOOL _tpForMainFrame;
}
- (BOOL)isForMainFrame;
- (NSURLResponse*)response;
- (BOOL)canShowMIMEType;
// tp_respondForURL builds one of these from its URL and MIME type.
@end

@interface WKWindowFeatures : NSObject
@end

@interface WKOpenPanelParameters : NSObject {
  BOOL _tpAllowsMultipleSelection;
  BOOL _tpAllowsDirectories;
}
- (BOOL)allowsMultipleSelection;
- (BOOL)allowsDirectories;
// tp_runOpenPanelAllowingMultiple sets the multiple-selection flag before asking the UI delegate.
@end

@protocol WKDownloadDelegate <NSObject>
@required
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* destination))completionHandler;
@optional
- (void)downloadDidFinish:(WKDownload*)download;
- (void)download:(WKDownload*)download didFailWithError:(NSError*)error resumeData:(NSData*)resumeData;
// Only the destination decision is required; tp_decideDestinationWithSuggestedFilename returns the
// URL its completion handler received.
@end

@interface WKDownload : NSObject {
  NSURLRequest* _tpOriginalRequest;
  WKWebView* _tpWebView;
  id<WKDownloadDelegate> _tpDelegate;
  NSProgress* _tpProgress;
}
- (NSURLRequest*)originalRequest;
- (WKWebView*)webView;
- (id<WKDownloadDelegate>)delegate;
- (void)setDelegate:(id<WKDownloadDelegate>)delegate;
- (NSProgress*)progress;
- (void)cancel:(void (^)(NSData* resumeData))completionHandler;
// The delegate field does not retain, so the delegate must outlive the download; tp_setProgress
// updates the progress object.
@end

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler;
- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView didFailNavigation:(WKNavigation*)navigation withError:(NSError*)error;
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView;
- (void)webView:(WKWebView*)webView
    navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download;
- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download;
// Every method is optional, so a delegate may answer only some navigation events.
@end

@protocol WKUIDelegate <NSObject>
@optional
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray* URLs))completionHandler;
- (void)webViewDidClose:(WKWebView*)webView;
// Every method is optional; tp_openWindowForURL returns what createWebViewWithConfiguration
// answered.
@end

@interface WKWebView : NSView {
  WKWebViewConfiguration* _tpConfiguration;
  id<WKNavigationDelegate> _tpNavigationDelegate;
  id<WKUIDelegate> _tpUIDelegate;
  BOOL _tpLoading;
  BOOL _tpAllowsMagnification;
  CGFloat _tpMagnification;
  CGFloat _tpPageZoom;
  BOOL _tpAllowsLinkPreview;
  BOOL _tpDrawsBackground;
  NSUInteger _tpGeneration;
  NSURL* _tpURL;
  NSMutableArray* _tpTrackingAreas;
  NSMutableArray* _tpLoads;
  NSMutableArray* _tpEvaluated;
  NSMutableArray* _tpConsole;
  NSMutableArray* _tpMessages;
  NSInteger _tpMenuOpenings;
  id _tpNextResult;
  NSError* _tpNextError;
}
- (instancetype)initWithFrame:(CGRect)frame configuration:(WKWebViewConfiguration*)configuration;
- (WKWebViewConfiguration*)configuration;
- (id<WKNavigationDelegate>)navigationDelegate;
- (void)setNavigationDelegate:(id<WKNavigationDelegate>)navigationDelegate;
- (id<WKUIDelegate>)UIDelegate;
- (void)setUIDelegate:(id<WKUIDelegate>)UIDelegate;
- (WKNavigation*)loadRequest:(NSURLRequest*)request;
- (WKNavigation*)loadFileURL:(NSURL*)URL allowingReadAccessToURL:(NSURL*)readAccessURL;
- (WKNavigation*)loadHTMLString:(NSString*)string baseURL:(NSURL*)baseURL;
- (WKNavigation*)reload;
- (BOOL)isLoading;
- (NSURL*)URL;
- (void)evaluateJavaScript:(NSString*)javaScriptString completionHandler:(void (^)(id, NSError*))completionHandler;
- (BOOL)allowsLinkPreview;
- (void)setAllowsLinkPreview:(BOOL)allowsLinkPreview;
- (BOOL)allowsMagnification;
- (void)setAllowsMagnification:(BOOL)allowsMagnification;
- (CGFloat)magnification;
- (void)setMagnification:(CGFloat)magnification;
- (CGFloat)pageZoom;
- (void)setPageZoom:(CGFloat)pageZoom;
+ (BOOL)handlesURLScheme:(NSString*)urlScheme;
// The setting fields back their accessor pairs. The arrays record loads, evaluated scripts and
// console output for the tp_ calls, the next result and error are what the following
// evaluateJavaScript completion receives, the tracking-area array backs the AppKit tracking calls,
// and the delegate fields do not retain.
@end
