#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "IWebView.h"
#include "MacTestSupport.h"
#import "WkWebViewClasses.h"

namespace fx::testing {
namespace {

using WebView = IFxWkWebView_vTarnelPelvane_vst3;

class RecordingOwner : public IWebView {
 public:
  explicit RecordingOwner(bool opaque = true, bool debug = false, const char* scheme = "")
      : IWebView(opaque, debug, scheme) {}

  std::vector<std::string> messages;
  std::vector<std::string> log;
  bool allowNavigation = true;
  bool allowDownload = false;
  int created = 0;

  void OnWebViewCreated() override { ++created; }
  void OnPageMessage(const char* text) override {
    messages.push_back(text);
    if (throwFromMessages) throw std::runtime_error("hook failed");
  }
  bool throwFromMessages = false;
  bool AllowNavigation(const char* url) override {
    log.push_back(std::string("allow? ") + url);
    if (throwFromMessages) throw std::runtime_error("hook failed");
    return allowNavigation;
  }
  bool AllowDownload(const char* mime) override { return allowDownload; }
  void OnDownloadFinished(const char* path) override { log.push_back(std::string("finished ") + path); }
  void OnDownloadFailed(const char* path) override { log.push_back(std::string("failed ") + path); }
  void OnDownloadProgress(int64_t received, int64_t total) override {
    log.push_back("progress " + std::to_string(received) + "/" + std::to_string(total));
  }

  WebView* Open() { return (WebView*)OpenWebView(nullptr, 0, 0, 800, 600, 1.0f); }
};

class WebViewMacTest : public MacTest {
 protected:
  void TearDown() override {
    TpSetOperatingSystemVersion(14, 0, 0);
    TpClearOpenedURLs();
    MacTest::TearDown();
  }
};

const std::string kViewportScript =
    "var meta = document.createElement('meta'); meta.name = 'viewport';" + std::string(32, ' ') +
    "meta.content = 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, shrink-to-fit=YES';" +
    std::string(32, ' ') + "var head = document.getElementsByTagName('head')[0];" + std::string(32, ' ') +
    "head.appendChild(meta);";
const std::string kReadyScript = "window.addEventListener('load', function() { setTimeout(function() {" +
                                 std::string(33, ' ') + "console.log(\"sending JSREADY\");" + std::string(33, ' ') +
                                 "IFxSendMsg({'msg': 'JSREADY'})" + std::string(31, ' ') + "}, 100)});";

TEST_F(WebViewMacTest, OpeningConfiguresTheWebViewAndReportsCreation) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  ASSERT_NE(view, nil);
  EXPECT_EQ(owner.created, 1);
  WKWebViewConfiguration* configuration = [view configuration];
  EXPECT_TRUE([configuration tp_allowUniversalAccessFromFileURLs]);
  NSDictionary* settings = [[configuration preferences] tp_settings];
  EXPECT_TRUE([[settings objectForKey:@"DOMPasteAllowed"] boolValue]);
  EXPECT_TRUE([[settings objectForKey:@"javaScriptCanAccessClipboard"] boolValue]);
  EXPECT_EQ([settings objectForKey:@"developerExtrasEnabled"], nil);

  NSArray* scripts = [[configuration userContentController] userScripts];
  ASSERT_EQ([scripts count], 3u);
  const std::string expected[3] = {"function IFxSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }",
                                   kViewportScript, kReadyScript};
  const WKUserScriptInjectionTime times[3] = {WKUserScriptInjectionTimeAtDocumentStart,
                                              WKUserScriptInjectionTimeAtDocumentEnd,
                                              WKUserScriptInjectionTimeAtDocumentStart};
  for (int i = 0; i < 3; ++i) {
    WKUserScript* script = [scripts objectAtIndex:i];
    EXPECT_EQ(Text([script source]), expected[i]);
    EXPECT_EQ([script injectionTime], times[i]);
    EXPECT_TRUE([script isForMainFrameOnly]);
  }
  EXPECT_EQ(kViewportScript.size(), 348u);

  EXPECT_TRUE([[[configuration userContentController] tp_handlerForName:@"callback"]
      isKindOfClass:[IFxScriptMessageHandler_vTarnelPelvane_vst3 class]]);
  EXPECT_EQ([configuration urlSchemeHandlerForURLScheme:@"tarnel"], nil);
  EXPECT_TRUE([[view navigationDelegate] isKindOfClass:[IFxWkWebViewDelegate_vTarnelPelvane_vst3 class]]);
  EXPECT_TRUE([[view UIDelegate] isKindOfClass:[IFxWkWebViewUIDelegate_vTarnelPelvane_vst3 class]]);
  EXPECT_FALSE([view allowsMagnification]);
  EXPECT_FALSE([view allowsLinkPreview]);
  EXPECT_EQ([view tp_drawsBackground], nil);
  EXPECT_EQ([view frame].size.width, 800);
}

TEST_F(WebViewMacTest, DebugFeaturesTransparencyAndSchemeAreTakenFromTheOwner) {
  RecordingOwner owner(false, true, "tarnel");
  WebView* view = owner.Open();
  NSDictionary* settings = [[[view configuration] preferences] tp_settings];
  EXPECT_TRUE([[settings objectForKey:@"developerExtrasEnabled"] boolValue]);
  EXPECT_FALSE([[view tp_drawsBackground] boolValue]);
  EXPECT_NE([view tp_drawsBackground], nil);
  EXPECT_EQ([[view configuration] urlSchemeHandlerForURLScheme:@"tarnel"],
            [[[view configuration] userContentController] tp_handlerForName:@"callback"]);
}

TEST_F(WebViewMacTest, SchemeServesLocalFilesWithTheirTypes) {
  const std::string root = MakeTempFolder();
  RecordingOwner owner(true, false, "tarnel");
  WebView* view = owner.Open();
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {{"a.html", "text/html"}, {"a.css", "text/css"},       {"a.js", "text/javascript"},
                        {"a.jpg", "image/jpeg"}, {"a.jpeg", "image/jpeg"},    {"a.svg", "image/svg+xml"},
                        {"a.json", "text/json"}, {"a.CSS", "text/plain"},     {"a.woff", "text/plain"}};
  for (const Case& c : cases) {
    std::ofstream(root + "/" + c.name) << "body{}";
    TpSchemeTask* task = [view tp_startSchemeTaskForURL:NS("tarnel://" + root + "/" + c.name)];
    ASSERT_NE(task, nil);
    ASSERT_TRUE(task->finished) << c.name;
    NSHTTPURLResponse* response = (NSHTTPURLResponse*)task->response;
    EXPECT_EQ([response statusCode], 200);
    EXPECT_EQ(Text([[response allHeaderFields] objectForKey:@"Content-Type"]), c.type) << c.name;
    EXPECT_EQ(Text([[response allHeaderFields] objectForKey:@"Content-Length"]), "6");
    EXPECT_EQ([task->data length], 6u);
  }
  TpSchemeTask* missing = [view tp_startSchemeTaskForURL:NS("tarnel://" + root + "/none.css")];
  EXPECT_EQ([(NSHTTPURLResponse*)missing->response statusCode], 404);
  EXPECT_EQ(missing->data, nil);
  EXPECT_TRUE(missing->finished);
}

TEST_F(WebViewMacTest, PageMessagesReachTheOwnerAsJsonObjectsOnly) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  NSDictionary* nested = @{@"msg" : @"SAMFUI", @"data" : @{@"a" : @[ @1, @2 ]}, @"n" : @0.5};
  [view tp_postMessage:nested name:@"callback"];
  ASSERT_EQ(owner.messages.size(), 1u);
  const nlohmann::json parsed = nlohmann::json::parse(owner.messages[0]);
  EXPECT_EQ(parsed, nlohmann::json::parse(R"({"msg": "SAMFUI", "data": {"a": [1, 2]}, "n": 0.5})"));

  [view tp_postMessage:@{@"msg" : @"x"} name:@"other"];
  NSNumber* nan = [NSNumber numberWithDouble:0.0 / 0.0];
  for (id body : @[ @"kp32", @3, @[ @"a" ], [NSNull null], @{@"when" : [NSDate date]}, @{@"v" : @[ nan ]},
                    @{@1 : @"numeric key"} ]) {
    [view tp_postMessage:body name:@"callback"];
  }
  EXPECT_EQ(owner.messages.size(), 1u);

  owner.throwFromMessages = true;  // a hook that throws stays inside the handler
  [view tp_postMessage:@{@"msg" : @"JSREADY"} name:@"callback"];
  EXPECT_EQ(owner.messages.size(), 2u);
}

TEST_F(WebViewMacTest, PageAnnouncesItselfAfterItsLoadEventOncePerLoad) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  owner.LoadHtmlString("<html></html>");
  EXPECT_TRUE([view isLoading]);
  RunFor(0.0);
  EXPECT_FALSE([view isLoading]);
  RunFor(0.099);
  EXPECT_TRUE(owner.messages.empty());
  RunFor(0.001);
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(owner.messages[0]), nlohmann::json::parse(R"({"msg": "JSREADY"})"));
  EXPECT_EQ(Text([[view tp_console] lastObject]), "sending JSREADY");
  owner.ReloadPage();
  RunFor(0.2);
  EXPECT_EQ(owner.messages.size(), 2u);
}

TEST_F(WebViewMacTest, ScriptsWhileLoadingAreDroppedAndLaterOnesAnswer) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  std::vector<std::string> answers;
  auto record = [&](const char* r) { answers.push_back(r ? r : "<null>"); };
  owner.EvaluateJavaScript("early()", record);  // before any load
  owner.LoadHtmlString("<html></html>");
  owner.EvaluateJavaScript("loading()", record);
  RunFor(0.0);
  EXPECT_EQ([[view tp_evaluatedScripts] count], 1u);  // early() ran on the empty document

  [view tp_setNextScriptResult:@"done" error:nil];
  owner.EvaluateJavaScript("a()", record);
  [view tp_setNextScriptResult:@42 error:nil];
  owner.EvaluateJavaScript("b()", record);
  [view tp_setNextScriptResult:nil error:[NSError errorWithDomain:WKErrorDomain code:4 userInfo:nil]];
  owner.EvaluateJavaScript("c()", record);
  owner.EvaluateJavaScript("d()", record);
  RunFor(0.0);
  EXPECT_EQ(answers, (std::vector<std::string>{"<null>", "done", "42", "<null>"}));
}

TEST_F(WebViewMacTest, MainFrameStaysOnTheEditorsDocument) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  owner.LoadHtmlString("<html></html>");
  RunFor(0.0);
  int calls = 0;
  EXPECT_EQ([view tp_navigateToURL:@"https://example.com/" type:WKNavigationTypeLinkActivated mainFrame:YES calls:&calls],
            WKNavigationActionPolicyCancel);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ([view tp_navigateToURL:@"about:blank#top" type:WKNavigationTypeLinkActivated mainFrame:YES calls:&calls],
            WKNavigationActionPolicyAllow);
  EXPECT_EQ([view tp_navigateToURL:@"https://example.com/frame" type:WKNavigationTypeOther mainFrame:NO calls:&calls],
            WKNavigationActionPolicyAllow);
  owner.allowNavigation = false;
  EXPECT_EQ([view tp_navigateToURL:@"about:blank" type:WKNavigationTypeReload mainFrame:YES calls:&calls],
            WKNavigationActionPolicyCancel);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ([view tp_respondForURL:@"about:blank" MIMEType:@"text/html" calls:&calls], WKNavigationResponsePolicyCancel);
  EXPECT_EQ(calls, 1);
  owner.allowNavigation = true;
  EXPECT_EQ([view tp_respondForURL:@"https://example.com/" MIMEType:@"text/html" calls:&calls],
            WKNavigationResponsePolicyCancel);
  EXPECT_EQ([view tp_respondForURL:@"about:blank" MIMEType:@"text/html" calls:&calls], WKNavigationResponsePolicyAllow);
  owner.throwFromMessages = true;  // a failing hook refuses, once
  EXPECT_EQ([view tp_navigateToURL:@"about:blank" type:WKNavigationTypeReload mainFrame:YES calls:&calls],
            WKNavigationActionPolicyCancel);
  EXPECT_EQ(calls, 1);
}

TEST_F(WebViewMacTest, ResponsesBecomeDownloadsOnlyFromMacOS11_3) {
  RecordingOwner owner;
  owner.allowDownload = true;
  WebView* view = owner.Open();
  owner.LoadHtmlString("<html></html>");
  RunFor(0.0);
  int calls = 0;
  TpSetOperatingSystemVersion(11, 2, 0);
  EXPECT_EQ([view tp_respondForURL:@"about:blank" MIMEType:@"application/zip" calls:&calls],
            WKNavigationResponsePolicyAllow);
  TpSetOperatingSystemVersion(11, 3, 0);
  EXPECT_EQ([view tp_respondForURL:@"about:blank" MIMEType:@"application/zip" calls:&calls],
            WKNavigationResponsePolicyDownload);
  EXPECT_EQ(calls, 1);
  WKDownload* download = [view tp_lastDownload];
  ASSERT_NE(download, nil);
  EXPECT_EQ([download delegate], (id)[view navigationDelegate]);

  NSURL* destination = [download tp_decideDestinationWithSuggestedFilename:@"report.zip"];
  const std::string path = Text([destination path]);
  const std::string temp = Text(NSTemporaryDirectory());
  EXPECT_EQ(path.rfind(temp, 0), 0u) << path;
  EXPECT_EQ(Text([NS(path) lastPathComponent]), "report.zip");
  const std::string folder = Text([NS(path) stringByDeletingLastPathComponent]);
  EXPECT_EQ(Text([NS(folder) lastPathComponent]).size(), 36u);  // a UUID
  struct stat st;
  EXPECT_EQ(stat(folder.c_str(), &st), 0);

  [download tp_setProgress:5 total:10];
  [download tp_finish];
  EXPECT_EQ(owner.log.back(), "finished " + path);
  EXPECT_EQ(owner.log[owner.log.size() - 2], "progress 5/10");

  [view tp_respondForURL:@"about:blank" MIMEType:@"application/zip" calls:&calls];
  download = [view tp_lastDownload];
  destination = [download tp_decideDestinationWithSuggestedFilename:@"b.zip"];
  [download tp_failWithError:[NSError errorWithDomain:@"net" code:1 userInfo:nil]];
  EXPECT_EQ(owner.log.back(), "failed " + Text([destination path]));
}

TEST_F(WebViewMacTest, DownloadNamesFromOutsideStayInTheirFolder) {
  for (const char* name : {"../../evil.sh", "a/../../b", "..", ".", "", "/etc/passwd", "x\\..\\y"}) {
    GrowString path;
    WebViewLocalDownloadPath(name, path);
    NSString* p = NS(path.Get());
    NSString* folder = [p stringByDeletingLastPathComponent];
    EXPECT_EQ(Text([[folder stringByDeletingLastPathComponent] stringByStandardizingPath]),
              Text([NSTemporaryDirectory() stringByStandardizingPath]))
        << name;
    const std::string leaf = Text([p lastPathComponent]);
    EXPECT_NE(leaf, "..");
    EXPECT_NE(leaf, ".");
    EXPECT_EQ(Text([[p stringByStandardizingPath] stringByDeletingLastPathComponent]),
              Text([folder stringByStandardizingPath]))
        << name;
  }
}

TEST_F(WebViewMacTest, NewWindowsOpenWebAddressesInTheBrowserOnly) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  for (NSString* url in @[ @"https://tarnel.example/help", @"HTTP://tarnel.example/", @"file:///etc/passwd",
                           @"javascript:alert(1)", @"ftp://x/", @"tarnel:///x" ]) {
    EXPECT_EQ([view tp_openWindowForURL:url], nil);
  }
  NSArray* opened = TpOpenedURLs();
  ASSERT_EQ([opened count], 2u);
  EXPECT_EQ(Text([[opened objectAtIndex:0] absoluteString]), "https://tarnel.example/help");
}

TEST_F(WebViewMacTest, FileInputsUseAnOpenPanelSheet) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  NSArray* urls = @[ [NSURL fileURLWithPath:@"/tmp/a.txt"] ];
  [TpOpenPanel setNextResponse:NSModalResponseOK URLs:urls];
  int calls = 0;
  EXPECT_EQ([view tp_runOpenPanelAllowingMultiple:YES calls:&calls], urls);
  EXPECT_EQ(calls, 1);
  TpOpenPanel* panel = [TpOpenPanel lastPanel];
  EXPECT_TRUE(panel->allowsMultipleSelection && panel->canChooseFiles && !panel->canChooseDirectories);
  EXPECT_TRUE(panel->sheetShown);
  [TpOpenPanel setNextResponse:NSModalResponseCancel URLs:urls];
  EXPECT_EQ([view tp_runOpenPanelAllowingMultiple:NO calls:&calls], nil);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE([TpOpenPanel lastPanel]->allowsMultipleSelection);
  [TpOpenPanel setNextResponse:0 URLs:nil];
}

TEST_F(WebViewMacTest, ContextMenuLosesItsNavigationAndCopyItems) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  TpMenu* menu = [[[TpMenu alloc] initWithIdentifiers:@[
    @"WKMenuItemIdentifierReload", @"WKMenuItemIdentifierGoBack", @"WKMenuItemIdentifierGoForward", [NSNull null],
    @"WKMenuItemIdentifierInspectElement", @"WKMenuItemIdentifierCopy", @"WKMenuItemIdentifierTranslate"
  ]] autorelease];
  [view willOpenMenu:(NSMenu*)menu withEvent:nil];
  EXPECT_EQ([view tp_menuOpenings], 1);
  NSArray* left = [menu identifiers];
  NSArray* expected = @[ @"WKMenuItemIdentifierReload", @"", @"WKMenuItemIdentifierInspectElement" ];
  EXPECT_TRUE([left isEqualToArray:expected]);
}

TEST_F(WebViewMacTest, InteractionCanBeSwitchedOff) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  EXPECT_EQ([view hitTest:NSMakePoint(10, 10)], view);
  owner.SetInteractionEnabled(false);
  EXPECT_EQ([view hitTest:NSMakePoint(10, 10)], nil);
  EXPECT_EQ([view tp_trackingAreaCount], 0u);
  owner.SetInteractionEnabled(true);
  EXPECT_EQ([view hitTest:NSMakePoint(10, 10)], view);
  EXPECT_EQ([view tp_trackingAreaCount], 0u);  // not restored
}

TEST_F(WebViewMacTest, BoundsScaleTheFrameAndZoomFromMacOS11) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  owner.SetViewBounds(0, 0, 800, 600, 1.0f);
  EXPECT_EQ([view frame].size.width, 800);
  EXPECT_EQ([view pageZoom], 1.0);
  owner.SetViewBounds(10, 0, 400, 300, 2.0f);
  EXPECT_EQ([view frame].origin.x, 20);
  EXPECT_EQ([view frame].size.height, 600);
  EXPECT_EQ([view pageZoom], 2.0);
  TpSetOperatingSystemVersion(10, 15, 7);
  owner.SetViewBounds(0, 0, 800, 600, 1.5f);
  EXPECT_EQ([view frame].size.width, 1200);
  EXPECT_EQ([view pageZoom], 2.0);
}

TEST_F(WebViewMacTest, LocalFilesLoadFromTheBundleOrAsGiven) {
  RecordingOwner owner;
  WebView* view = owner.Open();
  owner.LoadLocalFile("/tmp/ui/index.html", "");
  NSDictionary* load = [[view tp_loads] lastObject];
  EXPECT_EQ(Text([load objectForKey:@"kind"]), "file");
  EXPECT_EQ(Text([load objectForKey:@"url"]), "file:///tmp/ui/index.html");
  GrowString folder;
  owner.GetContentFolder(folder);
  EXPECT_STREQ(folder.Get(), "/tmp/ui");

  RecordingOwner custom(true, false, "tarnel");
  WebView* other = custom.Open();
  custom.LoadLocalFile("/tmp/ui/index.html", nullptr);
  load = [[other tp_loads] lastObject];
  EXPECT_EQ(Text([load objectForKey:@"kind"]), "request");
  EXPECT_EQ(Text([load objectForKey:@"url"]), "tarnel:/tmp/ui/index.html");
}

TEST_F(WebViewMacTest, DisposingDetachesEverythingAndMayRepeat) {
  RecordingOwner owner;
  NSView* parent = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 800, 600)] autorelease];
  WebView* view = owner.Open();
  [view retain];
  [parent addSubview:view];
  id handler = [[[[view configuration] userContentController] tp_handlerForName:@"callback"] retain];
  owner.DisposeWebView();
  EXPECT_EQ([view superview], nil);
  EXPECT_EQ([view navigationDelegate], nil);
  [handler userContentController:nil didReceiveScriptMessage:nil];  // detached: nothing reaches the owner
  owner.DisposeWebView();
  owner.EvaluateJavaScript("x()", {});
  owner.LoadHtmlString("<p>");
  EXPECT_TRUE(owner.messages.empty());
  [handler release];
  [view release];

  WebView* second = [owner.Open() retain];
  [parent addSubview:second];
  owner.Open();  // replaces the second
  EXPECT_EQ([second superview], nil);
  EXPECT_EQ(owner.created, 3);
  [second release];
}

// Manual retain/release: when the owner goes, the host lets go of every object it made, and no delegate
// keeps a pointer to the freed owner.
TEST_F(WebViewMacTest, DestructionReleasesTheWebViewAndItsDelegates) {
  NSArray* objects = nil;
  {
    RecordingOwner owner;
    WebView* view = owner.Open();
    WKWebViewConfiguration* configuration = [view configuration];
    objects = [[NSArray alloc] initWithObjects:view, configuration, [view navigationDelegate], [view UIDelegate],
                                               [[configuration userContentController] tp_handlerForName:@"callback"], nil];
  }
  for (id object in objects) {
    // The web view keeps its own configuration.
    const NSUInteger expected = object == [objects objectAtIndex:1] ? 2u : 1u;
    EXPECT_EQ([object retainCount], expected) << Text(NSStringFromClass([object class]));
  }
  [[objects objectAtIndex:3] webView:nil createWebViewWithConfiguration:nil forNavigationAction:nil windowFeatures:nil];
  [objects release];
}

}  // namespace
}  // namespace fx::testing
