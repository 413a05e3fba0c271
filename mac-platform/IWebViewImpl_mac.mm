// The web view on macOS: WebKit's WKWebView. Creation is synchronous; the page announces that it has loaded
// itself (an injected script posts {"msg": "JSREADY"} 100 ms after the load event). Everything here runs
// on the main thread. Nothing lets an Objective-C or C++ exception out into WebKit or the host.
#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <string>
#include <utility>

#include "IWebView.h"
#include "IWebViewImpl.h"
#include "GuardedCalls.h"
#include "MacFolders.h"
#import "WkWebViewClasses.h"

namespace {

fx::IWebView* Owner(void* p) { return static_cast<fx::IWebView*>(p); }

const char* Utf8(NSString* text) {
  const char* s = text ? [text UTF8String] : nullptr;
  return s ? s : "";
}

NSString* NS(const char* text) {
  NSString* s = [NSString stringWithUTF8String:text ? text : ""];
  return s ? s : @"";
}

bool AtLeastMacOS(NSInteger major, NSInteger minor) {
  NSOperatingSystemVersion version = {major, minor, 0};
  return [[NSProcessInfo processInfo] isOperatingSystemAtLeastVersion:version];
}

// The URL text without its fragment: a jump inside the document is not a navigation away from it.
NSString* DocumentText(NSURL* url) {
  NSString* text = [url absoluteString];
  if (!text) return nil;
  const NSRange hash = [text rangeOfString:@"#"];
  return hash.location == NSNotFound ? text : [text substringToIndex:hash.location];
}

NSString* ContentTypeFor(NSString* extension) {
  if ([extension isEqualToString:@"html"]) return @"text/html";
  if ([extension isEqualToString:@"css"]) return @"text/css";
  if ([extension isEqualToString:@"js"]) return @"text/javascript";
  if ([extension isEqualToString:@"jpg"] || [extension isEqualToString:@"jpeg"]) return @"image/jpeg";
  if ([extension isEqualToString:@"svg"]) return @"image/svg+xml";
  if ([extension isEqualToString:@"json"]) return @"text/json";
  return @"text/plain";
}

NSArray* RemovedMenuItems() {
  static NSArray* items = [[NSArray alloc] initWithObjects:@"WKMenuItemIdentifierCopy", @"WKMenuItemIdentifierCopyImage",
      @"WKMenuItemIdentifierCopyLink", @"WKMenuItemIdentifierDownloadImage", @"WKMenuItemIdentifierDownloadLinkedFile",
      @"WKMenuItemIdentifierGoBack", @"WKMenuItemIdentifierGoForward", @"WKMenuItemIdentifierLookUp",
      @"WKMenuItemIdentifierOpenFrameInNewWindow", @"WKMenuItemIdentifierOpenImageInNewWindow",
      @"WKMenuItemIdentifierOpenLink", @"WKMenuItemIdentifierOpenLinkInNewWindow", @"WKMenuItemIdentifierPaste",
      @"WKMenuItemIdentifierSearchWeb", @"WKMenuItemIdentifierShowHideMediaControls",
      @"WKMenuItemIdentifierToggleFullScreen", @"WKMenuItemIdentifierTranslate", @"WKMenuItemIdentifierShareMenu",
      @"WKMenuItemIdentifierSpeechMenu", nil];
  return items;
}

// Whether JSON can carry value: texts, finite numbers, null, and arrays and objects (with text keys) of
// such values, nested no deeper than a parser would follow. Checked here because the serialiser raises on
// anything else on Apple and writes text JSON cannot read on GNUstep.
bool IsJsonValue(id value, int depth) {
  if (depth > 512) return false;
  if ([value isKindOfClass:[NSString class]] || [value isKindOfClass:[NSNull class]]) return true;
  if ([value isKindOfClass:[NSNumber class]]) {
    const double d = [(NSNumber*)value doubleValue];
    return d == d && d - d == 0.0;  // neither NaN nor infinite
  }
  if ([value isKindOfClass:[NSArray class]]) {
    for (id item in (NSArray*)value) {
      if (!IsJsonValue(item, depth + 1)) return false;
    }
    return true;
  }
  if ([value isKindOfClass:[NSDictionary class]]) {
    NSDictionary* object = value;
    for (id key in object) {
      if (![key isKindOfClass:[NSString class]] || !IsJsonValue([object objectForKey:key], depth + 1)) return false;
    }
    return true;
  }
  return false;
}

// Private settings are reached by key; a WebKit without one of them must not take the host down.
void SetFlag(id object, NSString* key, BOOL value) {
  @try {
    [object setValue:[NSNumber numberWithBool:value] forKey:key];
  } @catch (NSException*) {
  }
}

}  // namespace

@implementation IFxWkWebView_vTarnelPelvane_vst3
- (instancetype)initWithFrame:(CGRect)frame configuration:(WKWebViewConfiguration*)configuration {
  if ((self = [super initWithFrame:frame configuration:configuration])) mEnableInteraction = YES;
  return self;
}
- (NSView*)hitTest:(NSPoint)point {
  if (mEnableInteraction != YES) return nil;
  return [super hitTest:point];
}
- (void)setEnableInteraction:(BOOL)enable {
  mEnableInteraction = enable;
  if (!enable) {
    for (NSTrackingArea* area in [self trackingAreas]) [self removeTrackingArea:area];
  }
}
- (BOOL)enableInteraction {
  return mEnableInteraction;
}
- (BOOL)allowsLinkPreview {
  return NO;
}
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
  [super willOpenMenu:menu withEvent:event];
  NSArray* removed = RemovedMenuItems();
  for (NSInteger i = [menu numberOfItems] - 1; i >= 0; --i) {
    NSString* identifier = [[menu itemAtIndex:i] identifier];
    if (identifier && [removed containsObject:identifier]) [menu removeItemAtIndex:i];
  }
}
@end

@implementation IFxScriptMessageHandler_vTarnelPelvane_vst3
- (instancetype)initWithIWebView:(void*)webView {
  if ((self = [super init])) mIWebView = webView;
  return self;
}
- (void)dealloc {
  mIWebView = nullptr;
  [downloadDestinationURL release];
  [super dealloc];
}
- (void)detachIWebView {
  mIWebView = nullptr;
}

// Only JSON objects reach the bridge; anything else the page posts, or a value JSON cannot carry, is
// dropped here rather than raising inside WebKit's callback.
- (void)userContentController:(WKUserContentController*)controller didReceiveScriptMessage:(WKScriptMessage*)message {
  @autoreleasepool {
    fx::IWebView* owner = Owner(mIWebView);
    if (!owner || ![[message name] isEqualToString:@"callback"]) return;
    NSString* text = nil;
    @try {
      id body = [message body];
      if (![body isKindOfClass:[NSDictionary class]] || !IsJsonValue(body, 0)) return;
      NSData* data = [NSJSONSerialization dataWithJSONObject:body options:NSJSONWritingPrettyPrinted error:nullptr];
      if (data) text = [[[NSString alloc] initWithData:data encoding:NSUTF8StringEncoding] autorelease];
    } @catch (NSException*) {
      return;
    }
    const char* utf8 = [text UTF8String];
    if (utf8) fx::guarded::PageMessage(*owner, utf8);
  }
}

- (NSURL*)changeURLScheme:(NSURL*)url toScheme:(NSString*)scheme {
  NSURLComponents* components = [NSURLComponents componentsWithURL:url resolvingAgainstBaseURL:YES];
  [components setScheme:scheme];
  return [components URL];
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  @autoreleasepool {
    fx::IWebView* owner = Owner(mIWebView);
    NSString* scheme = owner ? NS(owner->LocalScheme()) : @"";
    if ([scheme length] == 0) return;
    @try {
      NSURL* requestURL = [[task request] URL];
      NSString* prefix = [scheme stringByAppendingString:@":"];
      NSHTTPURLResponse* response = nil;
      NSData* data = nil;
      NSURL* fileURL = [[requestURL absoluteString] containsString:prefix] ? [self changeURLScheme:requestURL toScheme:@"file"] : nil;
      NSString* path = [fileURL path];
      if (path && [[NSFileManager defaultManager] fileExistsAtPath:path]) {
        data = [[[NSData alloc] initWithContentsOfURL:fileURL] autorelease];
      }
      if (data) {
        NSDictionary* fields = [NSDictionary dictionaryWithObjectsAndKeys:
            [NSString stringWithFormat:@"%lu", (unsigned long)[data length]], @"Content-Length",
            ContentTypeFor([path pathExtension]), @"Content-Type", nil];
        response = [[[NSHTTPURLResponse alloc] initWithURL:requestURL statusCode:200 HTTPVersion:@"HTTP/1.1"
                                             headerFields:fields] autorelease];
      } else {
        // Missing files, unreadable ones and requests not on the registered scheme: 404, so no task hangs.
        response = [[[NSHTTPURLResponse alloc] initWithURL:requestURL statusCode:404 HTTPVersion:@"HTTP/1.1"
                                             headerFields:nil] autorelease];
      }
      [task didReceiveResponse:response];
      if (data) [task didReceiveData:data];
      [task didFinish];
    } @catch (NSException*) {
    }
  }
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
}
@end

@implementation IFxWkWebViewDelegate_vTarnelPelvane_vst3
- (instancetype)initWithIWebView:(void*)webView {
  if ((self = [super init])) mIWebView = webView;
  return self;
}
- (void)stopObservingProgress {
  if (!mObservedProgress) return;
  [mObservedProgress removeObserver:self forKeyPath:@"completedUnitCount"];
  [mObservedProgress release];
  mObservedProgress = nil;
}
- (void)dealloc {
  [self stopObservingProgress];
  mIWebView = nullptr;
  [downloadDestinationURL release];
  [mDocumentURL release];
  [super dealloc];
}
- (void)detachIWebView {
  [self stopObservingProgress];
  mIWebView = nullptr;
}
- (void)setDocumentURL:(NSURL*)url {
  [url retain];
  [mDocumentURL release];
  mDocumentURL = url;
}

// The main frame shows the plug-in's document and nothing else: a link or script that would take the
// editor elsewhere is refused. New-window requests and sub-frames are left to the owner's answer.
- (BOOL)allowsMainFrameURL:(NSURL*)url {
  NSString* target = DocumentText(url);
  NSString* own = DocumentText(mDocumentURL);
  return target && own && [target isEqualToString:own];
}

- (BOOL)allowsURL:(NSURL*)url {
  fx::IWebView* owner = Owner(mIWebView);
  return owner && fx::guarded::AllowNavigation(*owner, Utf8([url absoluteString])) ? YES : NO;
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  BOOL allow = NO;
  @autoreleasepool {
    NSURL* url = [[action request] URL];
    WKFrameInfo* target = [action targetFrame];
    const BOOL mainFrame = target && [target isMainFrame];
    allow = (!mainFrame || [self allowsMainFrameURL:url]) && [self allowsURL:url];
  }
  decisionHandler(allow ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler {
  WKNavigationResponsePolicy policy = WKNavigationResponsePolicyAllow;
  @autoreleasepool {
    NSURLResponse* response = [navigationResponse response];
    NSURL* url = [response URL];
    fx::IWebView* owner = Owner(mIWebView);
    if (([navigationResponse isForMainFrame] && ![self allowsMainFrameURL:url]) || ![self allowsURL:url]) {
      policy = WKNavigationResponsePolicyCancel;
    } else if (AtLeastMacOS(11, 3) && fx::guarded::AllowDownload(*owner, Utf8([response MIMEType]))) {
      policy = WKNavigationResponsePolicyDownload;
    }
  }
  decisionHandler(policy);
}

- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download {
  [download setDelegate:self];
  // WebKit reports a download's progress only through its progress object.
  [self stopObservingProgress];
  mObservedProgress = [[download progress] retain];
  [mObservedProgress addObserver:self forKeyPath:@"completedUnitCount" options:NSKeyValueObservingOptionNew context:nullptr];
}

- (void)observeValueForKeyPath:(NSString*)keyPath ofObject:(id)object change:(NSDictionary*)change context:(void*)context {
  fx::IWebView* owner = Owner(mIWebView);
  if (!owner || object != mObservedProgress) return;
  fx::guarded::DownloadProgress(*owner, [mObservedProgress completedUnitCount], [mObservedProgress totalUnitCount]);
}

- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  // Nothing to do yet: the page says it is ready with its JSREADY message once its script has run.
}

- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* destination))completionHandler {
  @autoreleasepool {
    fx::IWebView* owner = Owner(mIWebView);
    NSURL* destination = nil;
    if (owner) {
      fx::GrowString localPath;
      fx::guarded::ChooseDownloadPath(*owner, Utf8(suggestedFilename), localPath);
      if (!localPath.IsEmpty()) destination = [NSURL fileURLWithPath:NS(localPath.Get())];
    }
    [destination retain];
    [downloadDestinationURL release];
    downloadDestinationURL = destination;
    completionHandler(downloadDestinationURL);  // nil cancels the download
  }
}

- (void)download:(WKDownload*)download didReceiveData:(int64_t)length {
  fx::IWebView* owner = Owner(mIWebView);
  if (owner) fx::guarded::DownloadProgress(*owner, length, 0);
}

- (void)finishDownloadWithSuccess:(BOOL)success {
  [self stopObservingProgress];
  fx::IWebView* owner = Owner(mIWebView);
  if (owner) {
    const std::string path = Utf8([downloadDestinationURL path]);
    if (success) {
      fx::guarded::DownloadFinished(*owner, path.c_str());
    } else {
      fx::guarded::DownloadFailed(*owner, path.c_str());
    }
  }
  [downloadDestinationURL release];
  downloadDestinationURL = nil;
}

- (void)download:(WKDownload*)download didFailWithError:(NSError*)error resumeData:(NSData*)resumeData {
  [self finishDownloadWithSuccess:NO];
}

- (void)download:(WKDownload*)download didFailWithError:(NSError*)error {
  [self finishDownloadWithSuccess:NO];
}

- (void)downloadDidFinish:(WKDownload*)download {
  [self finishDownloadWithSuccess:YES];
}
@end

@implementation IFxWkWebViewUIDelegate_vTarnelPelvane_vst3
- (instancetype)initWithIWebView:(void*)webView {
  if ((self = [super init])) mIWebView = webView;
  return self;
}
- (void)detachIWebView {
  mIWebView = nullptr;
}

- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray* URLs))completionHandler {
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  [panel setAllowsMultipleSelection:[parameters allowsMultipleSelection]];
  [panel setCanChooseFiles:YES];
  [panel setCanChooseDirectories:NO];
  [panel beginSheetModalForWindow:[webView window]
                completionHandler:^(NSInteger result) {
                  completionHandler(result == NSModalResponseOK ? [panel URLs] : nil);
                }];
}

// A page's request for a new window opens the address in the user's browser, web addresses only: other
// schemes could start applications or open local files.
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
  @autoreleasepool {
    NSURL* url = [[navigationAction request] URL];
    NSString* scheme = [[url scheme] lowercaseString];
    if (url && ([scheme isEqualToString:@"http"] || [scheme isEqualToString:@"https"])) {
      [[NSWorkspace sharedWorkspace] openURL:url];
    }
  }
  return nil;
}
@end

namespace fx {

void WebViewLocalDownloadPath(const char* fileName, GrowString& localPath) {
  @autoreleasepool {
    // The name comes from the server or the page: keep one path component that cannot climb out.
    std::string name = fileName ? fileName : "";
    for (char& c : name) {
      if (c == '/' || c == '\\' || c == ':' || (unsigned char)c < 0x20) c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "download";
    NSString* folder = [NSTemporaryDirectory() stringByAppendingPathComponent:[[NSUUID UUID] UUIDString]];
    NSURL* folderURL = [NSURL fileURLWithPath:folder isDirectory:YES];
    [[NSFileManager defaultManager] createDirectoryAtURL:folderURL withIntermediateDirectories:YES attributes:nil error:nullptr];
    localPath.Set(Utf8([[folderURL path] stringByAppendingPathComponent:NS(name.c_str())]));
  }
}

namespace {

class WKWebViewImpl final : public IWebViewImpl {
 public:
  explicit WKWebViewImpl(IWebView& owner) : mIWebView(owner) {}

  ~WKWebViewImpl() override {
    DisposeWebView();
    [mUIDelegate detachIWebView];
    [mUIDelegate release];
    mUIDelegate = nil;
  }

  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale) override {
    // A second opening replaces the first web view instead of leaving it live behind the new one.
    DisposeWebView();
    @autoreleasepool {
      WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
      WKPreferences* preferences = [[[WKPreferences alloc] init] autorelease];
      WKUserContentController* controller = [[[WKUserContentController alloc] init] autorelease];
      [configuration setUserContentController:controller];
      SetFlag(configuration, @"allowUniversalAccessFromFileURLs", YES);

      auto* handler = [[IFxScriptMessageHandler_vTarnelPelvane_vst3 alloc] initWithIWebView:&mIWebView];
      [controller addScriptMessageHandler:handler name:@"callback"];

      if (mIWebView.HasDebugFeatures()) SetFlag(preferences, @"developerExtrasEnabled", YES);
      SetFlag(preferences, @"DOMPasteAllowed", YES);
      SetFlag(preferences, @"javaScriptCanAccessClipboard", YES);
      [configuration setPreferences:preferences];

      const char* scheme = mIWebView.LocalScheme();
      if (scheme && scheme[0]) {
        @try {
          [configuration setURLSchemeHandler:handler forURLScheme:NS(scheme)];
        } @catch (NSException*) {
          // A scheme WebKit refuses (its own, or malformed) serves nothing.
        }
      }

      AddScript(controller, kBridgeScript, WKUserScriptInjectionTimeAtDocumentStart);
      AddScript(controller, ViewportScript().c_str(), WKUserScriptInjectionTimeAtDocumentEnd);
      AddScript(controller, ReadyScript().c_str(), WKUserScriptInjectionTimeAtDocumentStart);

      auto* webView = [[IFxWkWebView_vTarnelPelvane_vst3 alloc] initWithFrame:NSMakeRect(x, y, w, h)
                                                                configuration:configuration];
      if (!webView) {
        [controller removeScriptMessageHandlerForName:@"callback"];
        [handler detachIWebView];
        [handler release];
        [configuration release];
        return nullptr;
      }
      if (!mIWebView.IsOpaque()) SetFlag(webView, @"drawsBackground", NO);
      [webView setAllowsMagnification:NO];

      auto* navigationDelegate = [[IFxWkWebViewDelegate_vTarnelPelvane_vst3 alloc] initWithIWebView:&mIWebView];
      [webView setNavigationDelegate:navigationDelegate];
      [mUIDelegate detachIWebView];
      [mUIDelegate release];
      mUIDelegate = [[IFxWkWebViewUIDelegate_vTarnelPelvane_vst3 alloc] initWithIWebView:&mIWebView];
      [webView setUIDelegate:mUIDelegate];

      mConfiguration = configuration;
      mWKWebView = webView;
      mScriptHandler = handler;
      mNavigationDelegate = navigationDelegate;
    }
    guarded::WebViewCreated(mIWebView);
    return mWKWebView;
  }

  void DisposeWebView() override {
    if (!mWKWebView) return;
    @autoreleasepool {
      [mWKWebView removeFromSuperview];
      [mWKWebView setNavigationDelegate:nil];
      [mWKWebView setUIDelegate:nil];
      [[mConfiguration userContentController] removeScriptMessageHandlerForName:@"callback"];
      [mScriptHandler detachIWebView];
      [mNavigationDelegate detachIWebView];
      [mConfiguration release];
      [mWKWebView release];
      [mScriptHandler release];
      [mNavigationDelegate release];
      mConfiguration = nil;
      mWKWebView = nil;
      mScriptHandler = nil;
      mNavigationDelegate = nil;
    }
  }

  void SetWebViewHidden(bool hide) override { [mWKWebView setHidden:hide ? YES : NO]; }

  void LoadHtmlString(const char* html) override {
    if (!mWKWebView) return;
    @autoreleasepool {
      [mNavigationDelegate setDocumentURL:[NSURL URLWithString:@"about:blank"]];
      [mWKWebView loadHTMLString:NS(html) baseURL:nil];
    }
  }

  void NavigateToUrl(const char* url) override {
    if (!mWKWebView) return;
    @autoreleasepool {
      NSURL* target = [NSURL URLWithString:NS(url) relativeToURL:nil];
      if (!target) return;  // not a URL: nothing to load
      [mNavigationDelegate setDocumentURL:target];
      [mWKWebView loadRequest:[[[NSURLRequest alloc] initWithURL:target] autorelease]];
    }
  }

  void LoadLocalFile(const char* fileName, const char* bundleId) override {
    @autoreleasepool {
      const std::string name = fileName ? fileName : "";
      std::string fullPath = name;
      if (bundleId && bundleId[0]) {
        const size_t separator = name.find_last_of("/\\");
        const size_t dot = name.rfind('.');
        const std::string extension =
            dot != std::string::npos && (separator == std::string::npos || dot > separator) ? name.substr(dot + 1) : "";
        GrowString found;
        LocateBundleResource(("web/" + name).c_str(), extension.c_str(), found, bundleId);
        fullPath = found.Get();
      }
      const size_t last = fullPath.find_last_of("/\\");
      mContentFolder.Set(last != std::string::npos && last >= 1 ? fullPath.substr(0, last).c_str() : "");

      const char* scheme = mIWebView.LocalScheme();
      const bool custom = scheme && scheme[0];
      NSString* prefix = custom ? [NSString stringWithFormat:@"%@:", NS(scheme)] : @"file:";
      NSString* folderText = name.empty() ? NS(fullPath.c_str())
                                          : [NS(fullPath.c_str()) stringByReplacingOccurrencesOfString:NS(name.c_str())
                                                                                            withString:@""];
      NSString* baseText = [prefix stringByAppendingString:folderText];
      NSURL* fileURL = [NSURL URLWithString:[baseText stringByAppendingString:NS(name.c_str())] relativeToURL:nil];
      // A path that is no valid URL text (a blank in a folder name) would make WebKit raise.
      if (!fileURL || !mWKWebView) return;
      [mNavigationDelegate setDocumentURL:fileURL];
      if (custom) {
        [mWKWebView loadRequest:[[[NSURLRequest alloc] initWithURL:fileURL] autorelease]];
      } else {
        NSURL* readAccess = [NSURL URLWithString:baseText];
        if (readAccess) [mWKWebView loadFileURL:fileURL allowingReadAccessToURL:readAccess];
      }
    }
  }

  void ReloadPage() override { [mWKWebView reload]; }

  void EvaluateJavaScript(const char* script, ScriptCompletion completion) override {
    if (!mWKWebView || [mWKWebView isLoading]) return;
    @autoreleasepool {
      ScriptCompletion done = std::move(completion);
      [mWKWebView evaluateJavaScript:NS(script)
                   completionHandler:^(id result, NSError* error) {
                     // A script that failed has no result to hand on.
                     if (error) return;
                     if (!done) return;
                     // Texts as they are; numbers and other values as their description.
                     const char* text = nullptr;
                     if ([result isKindOfClass:[NSString class]]) {
                       text = [(NSString*)result UTF8String];
                     } else if (result && ![result isKindOfClass:[NSNull class]]) {
                       text = [[result description] UTF8String];
                     }
                     guarded::Run(done, text);
                   }];
    }
  }

  void SetViewBounds(float x, float y, float w, float h, float scale) override {
    if (!mWKWebView) return;
    [mWKWebView setFrame:NSMakeRect(x * scale, y * scale, w * scale, h * scale)];
    if (AtLeastMacOS(11, 0)) [mWKWebView setPageZoom:scale];
  }

  void GetContentFolder(GrowString& out) const override { out.Set(mContentFolder.Get()); }

  void SetInteractionEnabled(bool enable) override { [mWKWebView setEnableInteraction:enable ? YES : NO]; }

  void DefaultDownloadPath(const char* fileName, GrowString& localPath) const override {
    WebViewLocalDownloadPath(fileName, localPath);
  }

 private:
  static constexpr const char* kBridgeScript = "function IFxSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }";

  static std::string ViewportScript() {
    const std::string gap(32, ' ');
    return "var meta = document.createElement('meta'); meta.name = 'viewport';" + gap +
           "meta.content = 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, "
           "shrink-to-fit=YES';" +
           gap + "var head = document.getElementsByTagName('head')[0];" + gap + "head.appendChild(meta);";
  }

  static std::string ReadyScript() {
    return "window.addEventListener('load', function() { setTimeout(function() {" + std::string(33, ' ') +
           "console.log(\"sending JSREADY\");" + std::string(33, ' ') + "IFxSendMsg({'msg': 'JSREADY'})" +
           std::string(31, ' ') + "}, 100)});";
  }

  static void AddScript(WKUserContentController* controller, const char* source, WKUserScriptInjectionTime time) {
    WKUserScript* script = [[WKUserScript alloc] initWithSource:NS(source) injectionTime:time forMainFrameOnly:YES];
    [controller addUserScript:script];
    [script release];
  }

  IWebView& mIWebView;
  GrowString mContentFolder;
  WKWebViewConfiguration* mConfiguration = nil;
  IFxWkWebView_vTarnelPelvane_vst3* mWKWebView = nil;
  IFxScriptMessageHandler_vTarnelPelvane_vst3* mScriptHandler = nil;
  IFxWkWebViewDelegate_vTarnelPelvane_vst3* mNavigationDelegate = nil;
  IFxWkWebViewUIDelegate_vTarnelPelvane_vst3* mUIDelegate = nil;
};

}  // namespace

std::unique_ptr<IWebViewImpl> MakePlatformWebViewImpl(IWebView& owner) { return std::make_unique<WKWebViewImpl>(owner); }

}  // namespace fx
