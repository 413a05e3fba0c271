// Test controls of the macOS stand-ins: the run loop's clock and modes, the operating-system version the
// stand-in reports, what was handed to the workspace and the open panel, and the WebKit double's records
// and events. Only tests include this header; the platform layer never does.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// "kCFRunLoopDefaultMode", "kCFRunLoopCommonModes", "NSModalPanelRunLoopMode", "NSEventTrackingRunLoopMode".
CFRunLoopMode TpRunLoopModeNamed(const char* name);
// Moves the clock without running anything.
void TpClockAdvance(CFTimeInterval seconds);
// Valid timers in the main run loop.
int TpRunLoopTimerCount(void);
// CFRunLoopRunInMode in the default mode.
int TpRunLoopRun(CFTimeInterval seconds);
// What isOperatingSystemAtLeastVersion: compares with (14.0.0 unless set).
void TpSetOperatingSystemVersion(long major, long minor, long patch);

#ifdef __cplusplus
}
#endif

#ifdef __OBJC__
#import <WebKit/WebKit.h>

// URLs passed to -[NSWorkspace openURL:] (recorded instead of opening a browser).
NSArray* TpOpenedURLs(void);
void TpClearOpenedURLs(void);

// The open panel the stand-in hands out, and how its sheet ends (NSModalResponseOK = 1 or cancel 0).
@interface TpOpenPanel : NSObject {
 @public
  BOOL allowsMultipleSelection;
  BOOL canChooseFiles;
  BOOL canChooseDirectories;
  BOOL sheetShown;
  NSArray* URLs;
}
+ (TpOpenPanel*)lastPanel;
+ (void)setNextResponse:(NSInteger)response URLs:(NSArray*)urls;
@end

// A scheme task that records what the handler answers and raises on the rules WebKit enforces.
@interface TpSchemeTask : NSObject <WKURLSchemeTask> {
 @public
  NSURLRequest* request;
  NSURLResponse* response;
  NSMutableData* data;
  BOOL finished;
  NSError* error;
}
@end

// A stand-in menu: the calls WKWebView's context-menu hook makes on an NSMenu.
@interface TpMenu : NSObject {
  NSMutableArray* _items;
}
- (instancetype)initWithIdentifiers:(NSArray*)identifiers;  // NSNull for an item without identifier
- (NSInteger)numberOfItems;
- (id)itemAtIndex:(NSInteger)index;
- (void)removeItemAtIndex:(NSInteger)index;
- (NSArray*)identifiers;  // of the remaining items, in order ("" for none)
@end

@interface WKWebView (TpTesting)
// NSDictionary per load call: "kind" (html, request, file, reload), "url", "html", "readAccess".
- (NSArray*)tp_loads;
- (NSArray*)tp_evaluatedScripts;
- (NSArray*)tp_console;
- (NSInteger)tp_menuOpenings;
- (NSNumber*)tp_drawsBackground;  // nil when never set
- (void)tp_setNextScriptResult:(id)result error:(NSError*)error;
// The page posts body through window.webkit.messageHandlers.<name>.
- (void)tp_postMessage:(id)body name:(NSString*)name;
// The page navigates its main frame (or a sub-frame) to url; returns the policy the delegate chose (-1 when
// it chose none) and counts the decision handler's calls. An allowed main-frame navigation loads.
- (NSInteger)tp_navigateToURL:(NSString*)url type:(WKNavigationType)type mainFrame:(BOOL)mainFrame calls:(int*)calls;
// A response for url with a MIME type; returns the policy (-1 none). Download makes tp_lastDownload.
- (NSInteger)tp_respondForURL:(NSString*)url MIMEType:(NSString*)mime calls:(int*)calls;
// The page asks for a new window for url; returns what the UI delegate answered.
- (WKWebView*)tp_openWindowForURL:(NSString*)url;
// A file input: returns the URLs the UI delegate gave back (nil for cancel) and counts its calls.
- (NSArray*)tp_runOpenPanelAllowingMultiple:(BOOL)multiple calls:(int*)calls;
// A request on a registered custom scheme; nil when no handler serves the scheme.
- (TpSchemeTask*)tp_startSchemeTaskForURL:(NSString*)url;
- (WKDownload*)tp_lastDownload;
// A tracking area of the view's own, as WebKit adds.
- (NSUInteger)tp_trackingAreaCount;
@end

@interface WKPreferences (TpTesting)
- (NSDictionary*)tp_settings;  // key -> NSNumber, as set through the private setters
@end

@interface WKWebViewConfiguration (TpTesting)
- (BOOL)tp_allowUniversalAccessFromFileURLs;
@end

@interface WKUserContentController (TpTesting)
- (id)tp_handlerForName:(NSString*)name;
@end

@interface WKDownload (TpTesting)
// Asks the delegate for the destination; returns what its completion handler got.
- (NSURL*)tp_decideDestinationWithSuggestedFilename:(NSString*)name;
- (void)tp_setProgress:(int64_t)completed total:(int64_t)total;
- (void)tp_finish;
- (void)tp_failWithError:(NSError*)error;
@end
#endif
