// The WebKit test double behind the stand-in header. A load asks the navigation delegate, then completes
// on the next run-loop turn (response policy, commit, didFinishNavigation, the load event); the injected
// scripts take effect by their recognised texts: the bridge function IFxSendMsg and the load handler that
// posts {"msg": "JSREADY"} after its timeout. Script evaluations are recorded and answered on a later turn.
#import <WebKit/WebKit.h>

#include <Block.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#import "TpMacTesting.h"

NSString* const WKErrorDomain = @"WKErrorDomain";

namespace {

// Web views alive now: a deferred step checks that its view still exists before it touches it (blocks do
// not keep the objects they capture alive in this runtime).
std::set<const void*>& LiveViews() {
  static std::set<const void*> views;
  return views;
}

// Deferred steps are C++ closures: which blocks runtime wins the link (GNUstep's or libBlocksRuntime's)
// decides whether a copied block retains the objects it captures, and these steps must not depend on it.
using Step = std::function<void()>;

void RunStep(CFRunLoopTimerRef, void* info) { (*static_cast<Step*>(info))(); }
void ReleaseStep(const void* info) { delete static_cast<const Step*>(info); }

// Runs step on the main run loop after delay seconds.
void RunLater(CFTimeInterval delay, Step step) {
  CFRunLoopTimerContext context = {0, new Step(std::move(step)), nullptr, ReleaseStep, nullptr};
  CFRunLoopTimerRef timer =
      CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + delay, 0, 0, 0, RunStep, &context);
  CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
  CFRelease(timer);
}

std::string Utf8(NSString* s) { return s ? std::string([s UTF8String]) : std::string(); }

// The load handler's timeout in milliseconds when a script is the one that posts JSREADY; -1 otherwise.
long ReadyDelayMs(NSString* source) {
  const std::string s = Utf8(source);
  if (s.find("window.addEventListener('load'") == std::string::npos) return -1;
  if (s.find("IFxSendMsg({'msg': 'JSREADY'})") == std::string::npos) return -1;
  const size_t close = s.rfind("}, ");
  if (close == std::string::npos) return -1;
  return std::strtol(s.c_str() + close + 3, nullptr, 10);
}

bool DefinesBridge(NSString* source) {
  return Utf8(source).find("function IFxSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }") !=
         std::string::npos;
}

}  // namespace

@implementation WKPreferences
- (instancetype)init {
  if ((self = [super init])) _tpSettings = [[NSMutableDictionary alloc] init];
  return self;
}
- (void)dealloc {
  [_tpSettings release];
  [super dealloc];
}
- (void)_setDeveloperExtrasEnabled:(BOOL)v {
  [_tpSettings setObject:[NSNumber numberWithBool:v] forKey:@"developerExtrasEnabled"];
}
- (void)_setDOMPasteAllowed:(BOOL)v {
  [_tpSettings setObject:[NSNumber numberWithBool:v] forKey:@"DOMPasteAllowed"];
}
- (void)_setJavaScriptCanAccessClipboard:(BOOL)v {
  [_tpSettings setObject:[NSNumber numberWithBool:v] forKey:@"javaScriptCanAccessClipboard"];
}
- (void)_setAllowFileAccessFromFileURLs:(BOOL)v {
  [_tpSettings setObject:[NSNumber numberWithBool:v] forKey:@"allowFileAccessFromFileURLs"];
}
- (NSDictionary*)tp_settings {
  return [[_tpSettings copy] autorelease];
}
@end

@implementation WKUserScript
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly {
  if ((self = [super init])) {
    _tpSource = [source copy];
    _tpInjectionTime = injectionTime;
    _tpForMainFrameOnly = forMainFrameOnly;
  }
  return self;
}
- (void)dealloc {
  [_tpSource release];
  [super dealloc];
}
- (NSString*)source {
  return _tpSource;
}
- (WKUserScriptInjectionTime)injectionTime {
  return _tpInjectionTime;
}
- (BOOL)isForMainFrameOnly {
  return _tpForMainFrameOnly;
}
@end

@implementation WKFrameInfo
- (instancetype)initMainFrame:(BOOL)mainFrame request:(NSURLRequest*)request {
  if ((self = [super init])) {
    _tpMainFrame = mainFrame;
    _tpRequest = [request retain];
  }
  return self;
}
- (void)dealloc {
  [_tpRequest release];
  [super dealloc];
}
- (BOOL)isMainFrame {
  return _tpMainFrame;
}
- (NSURLRequest*)request {
  return _tpRequest;
}
@end

@implementation WKScriptMessage
- (instancetype)initWithBody:(id)body name:(NSString*)name webView:(WKWebView*)webView {
  if ((self = [super init])) {
    _tpBody = [body retain];
    _tpName = [name copy];
    _tpWebView = webView;
    _tpFrameInfo = [[WKFrameInfo alloc] initMainFrame:YES request:nil];
  }
  return self;
}
- (void)dealloc {
  [_tpBody release];
  [_tpName release];
  [_tpFrameInfo release];
  [super dealloc];
}
- (id)body {
  return _tpBody;
}
- (NSString*)name {
  return _tpName;
}
- (WKWebView*)webView {
  return _tpWebView;
}
- (WKFrameInfo*)frameInfo {
  return _tpFrameInfo;
}
@end

@implementation WKUserContentController
- (instancetype)init {
  if ((self = [super init])) {
    _tpUserScripts = [[NSMutableArray alloc] init];
    _tpHandlers = [[NSMutableDictionary alloc] init];
  }
  return self;
}
- (void)dealloc {
  [_tpUserScripts release];
  [_tpHandlers release];
  [super dealloc];
}
- (NSArray*)userScripts {
  return [[_tpUserScripts copy] autorelease];
}
- (void)addUserScript:(WKUserScript*)userScript {
  [_tpUserScripts addObject:userScript];
}
- (void)removeAllUserScripts {
  [_tpUserScripts removeAllObjects];
}
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)handler name:(NSString*)name {
  if ([name length] == 0 || [_tpHandlers objectForKey:name]) {
    [NSException raise:NSInvalidArgumentException format:@"Attempt to add script message handler with name '%@'", name];
  }
  [_tpHandlers setObject:handler forKey:name];  // retained, as WebKit does
}
- (void)removeScriptMessageHandlerForName:(NSString*)name {
  [_tpHandlers removeObjectForKey:name];
}
- (id)tp_handlerForName:(NSString*)name {
  return [_tpHandlers objectForKey:name];
}
@end

@implementation WKWebViewConfiguration
- (instancetype)init {
  if ((self = [super init])) {
    _tpPreferences = [[WKPreferences alloc] init];
    _tpUserContentController = [[WKUserContentController alloc] init];
    _tpSchemeHandlers = [[NSMutableDictionary alloc] init];
  }
  return self;
}
- (void)dealloc {
  [_tpPreferences release];
  [_tpUserContentController release];
  [_tpSchemeHandlers release];
  [super dealloc];
}
- (WKPreferences*)preferences {
  return _tpPreferences;
}
- (void)setPreferences:(WKPreferences*)preferences {
  [preferences retain];
  [_tpPreferences release];
  _tpPreferences = preferences;
}
- (WKUserContentController*)userContentController {
  return _tpUserContentController;
}
- (void)setUserContentController:(WKUserContentController*)controller {
  [controller retain];
  [_tpUserContentController release];
  _tpUserContentController = controller;
}
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)handler forURLScheme:(NSString*)scheme {
  NSString* key = [scheme lowercaseString];
  BOOL valid = [key length] > 0;
  for (NSUInteger i = 0; valid && i < [key length]; ++i) {
    const unichar c = [key characterAtIndex:i];
    const bool letter = c >= 'a' && c <= 'z';
    valid = i == 0 ? letter : (letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
  }
  if (!valid || [WKWebView handlesURLScheme:key] || [_tpSchemeHandlers objectForKey:key]) {
    [NSException raise:NSInvalidArgumentException format:@"'%@' is not a valid URL scheme to register", scheme];
  }
  if (handler) [_tpSchemeHandlers setObject:handler forKey:key];
}
- (id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)scheme {
  return [_tpSchemeHandlers objectForKey:[scheme lowercaseString]];
}
- (void)_setAllowUniversalAccessFromFileURLs:(BOOL)v {
  _tpAllowUniversalAccessFromFileURLs = v;
}
- (BOOL)tp_allowUniversalAccessFromFileURLs {
  return _tpAllowUniversalAccessFromFileURLs;
}
@end

@implementation WKNavigation
@end

@implementation WKNavigationAction
- (instancetype)initWithURL:(NSString*)url type:(WKNavigationType)type target:(WKFrameInfo*)target {
  if ((self = [super init])) {
    _tpRequest = [[NSURLRequest alloc] initWithURL:[NSURL URLWithString:url]];
    _tpSourceFrame = [[WKFrameInfo alloc] initMainFrame:YES request:nil];
    _tpTargetFrame = [target retain];
    _tpNavigationType = type;
  }
  return self;
}
- (void)dealloc {
  [_tpRequest release];
  [_tpSourceFrame release];
  [_tpTargetFrame release];
  [super dealloc];
}
- (WKFrameInfo*)sourceFrame {
  return _tpSourceFrame;
}
- (WKFrameInfo*)targetFrame {
  return _tpTargetFrame;
}
- (WKNavigationType)navigationType {
  return _tpNavigationType;
}
- (NSURLRequest*)request {
  return _tpRequest;
}
- (BOOL)shouldPerformDownload {
  return NO;
}
@end

// Apple's NSURLResponse takes its MIME type from the arguments; GNUstep's initialiser does the same.
@implementation WKNavigationResponse
- (instancetype)initWithURL:(NSString*)url MIMEType:(NSString*)mime mainFrame:(BOOL)mainFrame {
  if ((self = [super init])) {
    _tpResponse = [[NSURLResponse alloc] initWithURL:[NSURL URLWithString:url]
                                            MIMEType:mime
                               expectedContentLength:-1
                                    textEncodingName:nil];
    _tpForMainFrame = mainFrame;
  }
  return self;
}
- (void)dealloc {
  [_tpResponse release];
  [super dealloc];
}
- (BOOL)isForMainFrame {
  return _tpForMainFrame;
}
- (NSURLResponse*)response {
  return _tpResponse;
}
- (BOOL)canShowMIMEType {
  return YES;
}
@end

@implementation WKWindowFeatures
@end

@implementation WKOpenPanelParameters
- (instancetype)initAllowingMultiple:(BOOL)multiple {
  if ((self = [super init])) _tpAllowsMultipleSelection = multiple;
  return self;
}
- (BOOL)allowsMultipleSelection {
  return _tpAllowsMultipleSelection;
}
- (BOOL)allowsDirectories {
  return _tpAllowsDirectories;
}
@end

@implementation WKDownload
- (instancetype)initWithRequest:(NSURLRequest*)request webView:(WKWebView*)webView {
  if ((self = [super init])) {
    _tpOriginalRequest = [request retain];
    _tpWebView = webView;
    _tpProgress = [[NSProgress alloc] initWithParent:nil userInfo:nil];
  }
  return self;
}
- (void)dealloc {
  [_tpOriginalRequest release];
  [_tpProgress release];
  [super dealloc];
}
- (NSURLRequest*)originalRequest {
  return _tpOriginalRequest;
}
- (WKWebView*)webView {
  return _tpWebView;
}
- (id<WKDownloadDelegate>)delegate {
  return _tpDelegate;
}
- (void)setDelegate:(id<WKDownloadDelegate>)delegate {
  _tpDelegate = delegate;
}
- (NSProgress*)progress {
  return _tpProgress;
}
- (void)cancel:(void (^)(NSData*))completionHandler {
  if (completionHandler) completionHandler(nil);
}
- (NSURL*)tp_decideDestinationWithSuggestedFilename:(NSString*)name {
  __block NSURL* chosen = nil;
  __block int calls = 0;
  NSURLResponse* response = [[[NSURLResponse alloc] initWithURL:[_tpOriginalRequest URL]
                                                       MIMEType:@"application/octet-stream"
                                          expectedContentLength:-1
                                               textEncodingName:nil] autorelease];
  [_tpDelegate download:self
      decideDestinationUsingResponse:response
                   suggestedFilename:name
                   completionHandler:^(NSURL* destination) {
                     ++calls;
                     [chosen release];
                     chosen = [destination retain];
                   }];
  if (calls != 1) [NSException raise:NSInternalInconsistencyException format:@"completion handler called %d times", calls];
  return [chosen autorelease];
}
- (void)tp_setProgress:(int64_t)completed total:(int64_t)total {
  [_tpProgress setTotalUnitCount:total];
  [_tpProgress setCompletedUnitCount:completed];
}
- (void)tp_finish {
  if ([_tpDelegate respondsToSelector:@selector(downloadDidFinish:)]) [_tpDelegate downloadDidFinish:self];
}
- (void)tp_failWithError:(NSError*)error {
  // WebKit sends only this failure selector to a download's delegate.
  if ([_tpDelegate respondsToSelector:@selector(download:didFailWithError:resumeData:)])
    [_tpDelegate download:self didFailWithError:error resumeData:nil];
}
@end

@implementation TpSchemeTask
- (void)dealloc {
  [request release];
  [response release];
  [data release];
  [error release];
  [super dealloc];
}
- (NSURLRequest*)request {
  return request;
}
- (void)didReceiveResponse:(NSURLResponse*)r {
  if (finished) [NSException raise:NSInternalInconsistencyException format:@"response after finish"];
  [r retain];
  [response release];
  response = r;
}
- (void)didReceiveData:(NSData*)d {
  if (finished || !response) [NSException raise:NSInternalInconsistencyException format:@"data without response"];
  if (!data) data = [[NSMutableData alloc] init];
  [data appendData:d];
}
- (void)didFinish {
  if (finished || !response) [NSException raise:NSInternalInconsistencyException format:@"finish without response"];
  finished = YES;
}
- (void)didFailWithError:(NSError*)e {
  if (finished) [NSException raise:NSInternalInconsistencyException format:@"failure after finish"];
  finished = YES;
  error = [e retain];
}
@end

// An item of the stand-in menu: only the identifier matters to the context-menu hook.
@interface TpMenuItem : NSObject {
  NSString* _identifier;
}
@end

@implementation TpMenuItem
- (instancetype)initWithIdentifier:(NSString*)identifier {
  if ((self = [super init])) _identifier = [identifier copy];
  return self;
}
- (void)dealloc {
  [_identifier release];
  [super dealloc];
}
- (NSString*)identifier {
  return _identifier;
}
@end

@implementation TpMenu
- (instancetype)initWithIdentifiers:(NSArray*)identifiers {
  if ((self = [super init])) {
    _items = [[NSMutableArray alloc] init];
    for (id identifier in identifiers) {
      TpMenuItem* item =
          [[TpMenuItem alloc] initWithIdentifier:[identifier isKindOfClass:[NSString class]] ? identifier : nil];
      [_items addObject:item];
      [item release];
    }
  }
  return self;
}
- (void)dealloc {
  [_items release];
  [super dealloc];
}
- (NSInteger)numberOfItems {
  return (NSInteger)[_items count];
}
- (id)itemAtIndex:(NSInteger)index {
  return index >= 0 && index < (NSInteger)[_items count] ? [_items objectAtIndex:(NSUInteger)index] : nil;
}
- (void)removeItemAtIndex:(NSInteger)index {
  [_items removeObjectAtIndex:(NSUInteger)index];
}
- (NSArray*)identifiers {
  NSMutableArray* out = [NSMutableArray array];
  for (TpMenuItem* item in _items) [out addObject:[item identifier] ? [item identifier] : @""];
  return out;
}
@end

@implementation WKWebView
+ (BOOL)handlesURLScheme:(NSString*)scheme {
  NSString* s = [scheme lowercaseString];
  for (NSString* own in @[ @"http", @"https", @"file", @"about", @"data", @"blob", @"javascript", @"ws", @"wss" ]) {
    if ([s isEqualToString:own]) return YES;
  }
  return NO;
}

- (instancetype)initWithFrame:(CGRect)frame configuration:(WKWebViewConfiguration*)configuration {
  if ((self = [super initWithFrame:frame])) {
    _tpConfiguration = [configuration retain];
    _tpAllowsLinkPreview = YES;
    _tpMagnification = 1.0;
    _tpPageZoom = 1.0;
    _tpTrackingAreas = [[NSMutableArray alloc] init];
    _tpLoads = [[NSMutableArray alloc] init];
    _tpEvaluated = [[NSMutableArray alloc] init];
    _tpConsole = [[NSMutableArray alloc] init];
    _tpMessages = [[NSMutableArray alloc] init];
    // WebKit tracks the mouse over its whole view from the start.
    for (int i = 0; i < 2; ++i) {
      NSTrackingArea* area = [[NSTrackingArea alloc] initWithRect:frame options:1 owner:self userInfo:nil];
      [_tpTrackingAreas addObject:area];
      [area release];
    }
    LiveViews().insert(self);
  }
  return self;
}

- (void)dealloc {
  LiveViews().erase(self);
  [_tpConfiguration release];
  [_tpURL release];
  [_tpTrackingAreas release];
  [_tpLoads release];
  [_tpEvaluated release];
  [_tpConsole release];
  [_tpMessages release];
  [_tpNextResult release];
  [_tpNextError release];
  [super dealloc];
}

- (WKWebViewConfiguration*)configuration {
  return _tpConfiguration;
}
- (id<WKNavigationDelegate>)navigationDelegate {
  return _tpNavigationDelegate;
}
- (void)setNavigationDelegate:(id<WKNavigationDelegate>)d {
  _tpNavigationDelegate = d;
}
- (id<WKUIDelegate>)UIDelegate {
  return _tpUIDelegate;
}
- (void)setUIDelegate:(id<WKUIDelegate>)d {
  _tpUIDelegate = d;
}
- (BOOL)isLoading {
  return _tpLoading;
}
- (NSURL*)URL {
  return _tpURL;
}
- (BOOL)allowsLinkPreview {
  return _tpAllowsLinkPreview;
}
- (void)setAllowsLinkPreview:(BOOL)v {
  _tpAllowsLinkPreview = v;
}
- (BOOL)allowsMagnification {
  return _tpAllowsMagnification;
}
- (void)setAllowsMagnification:(BOOL)v {
  _tpAllowsMagnification = v;
}
- (CGFloat)magnification {
  return _tpMagnification;
}
- (void)setMagnification:(CGFloat)v {
  _tpMagnification = v;
}
- (CGFloat)pageZoom {
  return _tpPageZoom;
}
- (void)setPageZoom:(CGFloat)v {
  _tpPageZoom = v;
}
- (void)_setDrawsBackground:(BOOL)v {
  _tpDrawsBackground = v ? 2 : 1;
}
- (NSNumber*)tp_drawsBackground {
  return _tpDrawsBackground ? [NSNumber numberWithBool:_tpDrawsBackground == 2] : nil;
}

- (NSArray*)trackingAreas {
  return [[_tpTrackingAreas copy] autorelease];
}
- (void)addTrackingArea:(NSTrackingArea*)area {
  [_tpTrackingAreas addObject:area];
}
- (void)removeTrackingArea:(NSTrackingArea*)area {
  [_tpTrackingAreas removeObjectIdenticalTo:area];
}
- (void)updateTrackingAreas {
}
- (NSUInteger)tp_trackingAreaCount {
  return [_tpTrackingAreas count];
}
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
  ++_tpMenuOpenings;
}
- (void)didCloseMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
}
- (NSInteger)tp_menuOpenings {
  return _tpMenuOpenings;
}

// Asks the navigation delegate about a navigation; -1 when it has no say. Counts the handler's calls.
- (NSInteger)tp_decideAction:(NSString*)url type:(WKNavigationType)type mainFrame:(BOOL)mainFrame calls:(int*)calls {
  __block NSInteger policy = -1;
  __block int count = 0;
  if ([_tpNavigationDelegate respondsToSelector:@selector(webView:decidePolicyForNavigationAction:decisionHandler:)]) {
    WKFrameInfo* target = [[[WKFrameInfo alloc] initMainFrame:mainFrame request:nil] autorelease];
    WKNavigationAction* action = [[[WKNavigationAction alloc] initWithURL:url type:type target:target] autorelease];
    [_tpNavigationDelegate webView:self
        decidePolicyForNavigationAction:action
                        decisionHandler:^(WKNavigationActionPolicy p) {
                          ++count;
                          policy = p;
                        }];
  }
  if (calls) *calls = count;
  return policy;
}

- (void)tp_load:(NSString*)kind url:(NSString*)url html:(NSString*)html readAccess:(NSURL*)readAccess {
  NSMutableDictionary* record = [NSMutableDictionary dictionary];
  [record setObject:kind forKey:@"kind"];
  [record setObject:url ? url : @"" forKey:@"url"];
  if (html) [record setObject:html forKey:@"html"];
  if (readAccess) [record setObject:[readAccess absoluteString] forKey:@"readAccess"];
  [_tpLoads addObject:record];
  const NSInteger policy = [self tp_decideAction:url type:WKNavigationTypeOther mainFrame:YES calls:nullptr];
  if (policy == WKNavigationActionPolicyCancel) return;
  [self tp_beginLoadOf:url];
}

- (void)tp_beginLoadOf:(NSString*)url {
  const NSUInteger generation = ++_tpGeneration;
  _tpLoading = YES;
  NSString* target = [url copy];
  WKWebView* view = self;
  RunLater(0, [view, generation, target] {
    if (LiveViews().count(view)) [view tp_completeLoad:generation url:target];
    [target release];
  });
}

- (void)tp_completeLoad:(NSUInteger)generation url:(NSString*)url {
  if (generation != _tpGeneration) return;  // a later load replaced this one
  NSURL* parsed = [NSURL URLWithString:url];
  NSString* scheme = [[parsed scheme] lowercaseString];
  id<WKURLSchemeHandler> handler = scheme ? [_tpConfiguration urlSchemeHandlerForURLScheme:scheme] : nil;
  if (handler) {
    TpSchemeTask* task = [[[TpSchemeTask alloc] init] autorelease];
    task->request = [[NSURLRequest alloc] initWithURL:parsed];
    [handler webView:self startURLSchemeTask:task];
  }
  const NSInteger policy = [self tp_respondForURL:url MIMEType:@"text/html" calls:nullptr];
  if (policy == WKNavigationResponsePolicyCancel || policy == WKNavigationResponsePolicyDownload) {
    _tpLoading = NO;
    return;
  }
  [parsed retain];
  [_tpURL release];
  _tpURL = parsed;
  _tpLoading = NO;
  if ([_tpNavigationDelegate respondsToSelector:@selector(webView:didFinishNavigation:)])
    [_tpNavigationDelegate webView:self didFinishNavigation:nil];
  // The window's load event: the injected load handlers start their timeouts.
  bool bridge = false;
  for (WKUserScript* script in [[_tpConfiguration userContentController] userScripts]) {
    bridge = bridge || DefinesBridge([script source]);
  }
  for (WKUserScript* script in [[_tpConfiguration userContentController] userScripts]) {
    const long delay = ReadyDelayMs([script source]);
    if (delay < 0) continue;
    WKWebView* view = self;
    RunLater(double(delay) / 1000.0, [view, generation, bridge] {
      if (!LiveViews().count(view) || generation != view->_tpGeneration) return;
      [view->_tpConsole addObject:@"sending JSREADY"];
      if (bridge) {
        NSDictionary* body = [NSDictionary dictionaryWithObject:@"JSREADY" forKey:@"msg"];
        [view tp_postMessage:body name:@"callback"];
      }
    });
  }
}

- (WKNavigation*)loadHTMLString:(NSString*)string baseURL:(NSURL*)baseURL {
  [self tp_load:@"html" url:baseURL ? [baseURL absoluteString] : @"about:blank" html:string readAccess:nil];
  return [[[WKNavigation alloc] init] autorelease];
}
- (WKNavigation*)loadRequest:(NSURLRequest*)request {
  [self tp_load:@"request" url:[[request URL] absoluteString] html:nil readAccess:nil];
  return [[[WKNavigation alloc] init] autorelease];
}
- (WKNavigation*)loadFileURL:(NSURL*)URL allowingReadAccessToURL:(NSURL*)readAccessURL {
  [self tp_load:@"file" url:[URL absoluteString] html:nil readAccess:readAccessURL];
  return [[[WKNavigation alloc] init] autorelease];
}
- (WKNavigation*)reload {
  if (!_tpURL) return nil;
  [_tpLoads addObject:[NSDictionary dictionaryWithObjectsAndKeys:@"reload", @"kind", [_tpURL absoluteString], @"url", nil]];
  [self tp_beginLoadOf:[_tpURL absoluteString]];
  return [[[WKNavigation alloc] init] autorelease];
}

- (void)evaluateJavaScript:(NSString*)script completionHandler:(void (^)(id, NSError*))completionHandler {
  [_tpEvaluated addObject:script ? script : @""];
  if (!completionHandler) return;
  id result = [_tpNextResult retain];
  NSError* error = [_tpNextError retain];
  [_tpNextResult release];
  [_tpNextError release];
  _tpNextResult = nil;
  _tpNextError = nil;
  void (^handler)(id, NSError*) = Block_copy(completionHandler);
  RunLater(0, [handler, result, error] {
    handler(result, error);
    Block_release(handler);
    [result release];
    [error release];
  });
}

- (NSArray*)tp_loads {
  return [[_tpLoads copy] autorelease];
}
- (NSArray*)tp_evaluatedScripts {
  return [[_tpEvaluated copy] autorelease];
}
- (NSArray*)tp_console {
  return [[_tpConsole copy] autorelease];
}
- (void)tp_setNextScriptResult:(id)result error:(NSError*)error {
  [result retain];
  [_tpNextResult release];
  _tpNextResult = result;
  [error retain];
  [_tpNextError release];
  _tpNextError = error;
}

- (void)tp_postMessage:(id)body name:(NSString*)name {
  WKUserContentController* controller = [_tpConfiguration userContentController];
  id<WKScriptMessageHandler> handler = [controller tp_handlerForName:name];
  if (!handler) return;  // window.webkit.messageHandlers.<name> is undefined: the page's call throws there
  WKScriptMessage* message = [[[WKScriptMessage alloc] initWithBody:body name:name webView:self] autorelease];
  [handler userContentController:controller didReceiveScriptMessage:message];
}

- (NSInteger)tp_navigateToURL:(NSString*)url type:(WKNavigationType)type mainFrame:(BOOL)mainFrame calls:(int*)calls {
  const NSInteger policy = [self tp_decideAction:url type:type mainFrame:mainFrame calls:calls];
  if (mainFrame && policy != WKNavigationActionPolicyCancel) [self tp_beginLoadOf:url];
  return policy;
}

- (NSInteger)tp_respondForURL:(NSString*)url MIMEType:(NSString*)mime calls:(int*)calls {
  __block NSInteger policy = -1;
  __block int count = 0;
  WKNavigationResponse* response = [[[WKNavigationResponse alloc] initWithURL:url MIMEType:mime mainFrame:YES] autorelease];
  if ([_tpNavigationDelegate
          respondsToSelector:@selector(webView:decidePolicyForNavigationResponse:decisionHandler:)]) {
    [_tpNavigationDelegate webView:self
        decidePolicyForNavigationResponse:response
                          decisionHandler:^(WKNavigationResponsePolicy p) {
                            ++count;
                            policy = p;
                          }];
  }
  if (calls) *calls = count;
  if (policy == WKNavigationResponsePolicyDownload &&
      [_tpNavigationDelegate respondsToSelector:@selector(webView:navigationResponse:didBecomeDownload:)]) {
    NSURLRequest* request = [NSURLRequest requestWithURL:[NSURL URLWithString:url]];
    WKDownload* download = [[[WKDownload alloc] initWithRequest:request webView:self] autorelease];
    [_tpMessages removeAllObjects];
    [_tpMessages addObject:download];  // WebKit keeps the download alive while it runs
    [_tpNavigationDelegate webView:self navigationResponse:response didBecomeDownload:download];
  }
  return policy;
}

- (WKDownload*)tp_lastDownload {
  return [_tpMessages lastObject];
}

- (WKWebView*)tp_openWindowForURL:(NSString*)url {
  if (![_tpUIDelegate respondsToSelector:@selector(webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:)])
    return nil;
  WKNavigationAction* action =
      [[[WKNavigationAction alloc] initWithURL:url type:WKNavigationTypeLinkActivated target:nil] autorelease];
  WKWindowFeatures* features = [[[WKWindowFeatures alloc] init] autorelease];
  return [_tpUIDelegate webView:self
      createWebViewWithConfiguration:_tpConfiguration
                 forNavigationAction:action
                      windowFeatures:features];
}

- (NSArray*)tp_runOpenPanelAllowingMultiple:(BOOL)multiple calls:(int*)calls {
  __block NSArray* chosen = nil;
  __block int count = 0;
  if ([_tpUIDelegate respondsToSelector:@selector(webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:)]) {
    WKOpenPanelParameters* parameters = [[[WKOpenPanelParameters alloc] initAllowingMultiple:multiple] autorelease];
    WKFrameInfo* frame = [[[WKFrameInfo alloc] initMainFrame:YES request:nil] autorelease];
    [_tpUIDelegate webView:self
        runOpenPanelWithParameters:parameters
                  initiatedByFrame:frame
                 completionHandler:^(NSArray* urls) {
                   ++count;
                   [chosen release];
                   chosen = [urls retain];
                 }];
  }
  if (calls) *calls = count;
  return [chosen autorelease];
}

- (TpSchemeTask*)tp_startSchemeTaskForURL:(NSString*)url {
  NSURL* parsed = [NSURL URLWithString:url];
  id<WKURLSchemeHandler> handler = [_tpConfiguration urlSchemeHandlerForURLScheme:[parsed scheme]];
  if (!handler) return nil;
  TpSchemeTask* task = [[[TpSchemeTask alloc] init] autorelease];
  task->request = [[NSURLRequest alloc] initWithURL:parsed];
  [handler webView:self startURLSchemeTask:task];
  return task;
}
@end
