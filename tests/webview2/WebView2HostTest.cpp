// The Windows web view host on the fake runtime: creation to a loaded page with the exact settings and
// scripts, messages both ways, the space key for the host, navigation and new-window policy, downloads,
// every creation failure and closing while creation is under way. The same tests run natively (the host's
// portable logic) and under wine (the module's own host, the fake as WebView2Loader.dll beside the test, a
// real window and message loop).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostTestPlatform.h"
#include "WebView2Host.h"
#include "WebViewEditorDelegate.h"

namespace {

using hosttest::Fake;
using hosttest::Pump;

// Reads the fake runtime's call log into one string per recorded call, in call order. It rereads
// the log on every use, so each check sees calls made since the last one.
std::vector<std::string> Log() {
  std::vector<std::string> out;
  for (int32_t i = 0; i < Fake().LogSize(); ++i) out.push_back(Fake().LogEntry(i));
  return out;
}
// Matches only an entry equal to the whole line. Partial matches need CountPrefix.
bool Logged(const std::string& line) {
  for (auto& l : Log())
    if (l == line) return true;
  return false;
}
// compare(0, size, prefix) on an entry shorter than the prefix compares only the characters that
// exist and is nonzero, so short entries never count. "Close" would also count any longer entry
// that starts with it.
int CountPrefix(const std::string& prefix) {
  int n = 0;
  for (auto& l : Log()) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// A plain owner that records the host's hooks.
class Page : public fx::IWebView {
 public:
  // Forwards the opacity and debug flags to the base class with an empty third argument, and
  // attaches the page to the test platform before any test opens it.
  explicit Page(bool opaque = true, bool debug = false) : fx::IWebView(opaque, debug, "") { hosttest::Attach(*this); }
  void OnWebViewCreated() override { ++created; }
  void OnWebContentLoaded() override { ++loaded; }
  void OnPageMessage(const char* json) override { messages.push_back(json); }
  // Records every URL the host asks about and answers with allowNavigation, so a test can refuse
  // even the host's own document.
  bool AllowNavigation(const char* url) override {
    navigationsAsked.push_back(url);
    return allowNavigation;
  }
  // When disposeIn names this hook, the control is disposed inside the download callback, before
  // the decision is returned to the host.
  bool AllowDownload(const char* mime) override {
    if (disposeIn == "AllowDownload") DisposeWebView();
    return allowDownload;
  }
  // The base class fills localPath before any dispose, so the host loses its owner after the path
  // is chosen but before the download's handlers are registered.
  void ChooseDownloadPath(const char* proposed, fx::GrowString& localPath) override {
    proposedPaths.push_back(proposed);
    fx::IWebView::ChooseDownloadPath(proposed, localPath);
    if (disposeIn == "ChooseDownloadPath") DisposeWebView();
  }
  void OnDownloadFinished(const char* path) override { finished.push_back(path); }
  void OnDownloadFailed(const char* path) override { failed.push_back(path); }
  void OnDownloadProgress(int64_t r, int64_t t) override { progress.emplace_back(r, t); }

  // Tests poll these counters through Pump. loaded grows only on a successful navigation, as the
  // navigation test checks.
  int created = 0, loaded = 0;
  // Downloads are refused unless a test turns them on, and navigations are allowed unless a test
  // turns them off.
  bool allowNavigation = true, allowDownload = false;
  std::string disposeIn;  // the download hook that gives up the control
  std::vector<std::string> messages, navigationsAsked, finished, failed, proposedPaths;
  std::vector<std::pair<int64_t, int64_t>> progress;
};

// The plug-in side: the script bridge with a page set-up that loads a small document.
class Editor : public fx::WebViewEditorDelegate {
 public:
  // Two parameters, index 0 a percentage and index 1 a gain. The set-up function loads a fixed
  // document, so the creation log ends with NavigateToString of exactly that text.
  Editor() : fx::WebViewEditorDelegate(2) {
    hosttest::Attach(*this);
    mEditorWidth = 800;
    mEditorHeight = 600;
    GetParam(0)->ConfigurePercentage("Compression", 50.0, 0.0, 100.0);
    GetParam(1)->ConfigureGain("Output Gain", 0.0, -60.0, 12.0, 0.1);
    mPageSetupFunction = [this] { LoadHtmlString("<html><body>editor</body></html>"); };
  }
  void BeginParamGestureFromUI(int) override {}
  void EndParamGestureFromUI(int) override {}
  // Records each value the page sets, then passes it on so the base class still handles it.
  void SetParamValueFromUI(int paramIdx, double value) override {
    set.emplace_back(paramIdx, value);
    fx::WebViewEditorDelegate::SetParamValueFromUI(paramIdx, value);
  }
  void OnEditorOpened() override { ++opened; }
  std::vector<std::pair<int, double>> set;
  int opened = 0;

 protected:
  // A fixed scale of 1 keeps the bounds in the log free of the display's scale.
  float QueryWindowScale(void*) override { return 1.0f; }
};

class WebView2Host : public ::testing::Test {
 protected:
  // Tasks left by an earlier test run before the reset, so they cannot add entries to this test's
  // log. The network, shell and browser records are restored, and each test gets its own parent
  // window.
  void SetUp() override {
    Fake().RunPending();
    Fake().Reset();
    hosttest::SetOnline(true);
    hosttest::SetShellWorks(true);
    hosttest::BrowserOpens().clear();
    parent = hosttest::MakeParentWindow();
    ASSERT_TRUE(parent);
  }
  // Pending tasks run while the parent window still exists, and only then is it destroyed.
  void TearDown() override {
    Fake().RunPending();
    Fake().Reset();
    hosttest::DestroyParentWindow(parent);
  }
  // Opens page and waits until the control exists.
  void OpenLive(Page& page) {
    // A successful open returns the parent. Creation is asynchronous, so the control exists only
    // once the loop has been pumped until OnWebViewCreated has fired.
    ASSERT_EQ(page.OpenWebView(parent, 0, 0, 800, 600, 1.0f), parent);
    ASSERT_TRUE(Pump([&] { return page.created == 1; }));
  }
  void* parent = nullptr;
};

TEST_F(WebView2Host, CreationToPageReadyWithTheExactSettingsAndScripts) {
  {
    // Scoped so the editor is destroyed before the leak checks after the block.
    Editor editor;
    ASSERT_EQ(editor.OpenEditor(parent), parent);
    EXPECT_EQ(editor.opened, 0);  // created asynchronously, through the loop
    ASSERT_TRUE(Pump([&] { return editor.opened == 1; }));
    EXPECT_EQ(Fake().LastParentWindow(), static_cast<HWND>(parent));

    // The order is the environment, its options, the controller, visibility, settings, start-up
    // scripts, event handlers, bounds, and then the document. The 800 by 600 editor is logged as
    // 801 by 601.
    const std::vector<std::string> expected = {
        "CreateEnvironment(browser=null,userData=" + hosttest::CacheFolder() + ")",
        "options(target=110.0.1587.40,arguments=null,language=null,sso=0,exclusive=0,crash=0)",
        "CreateCoreWebView2Controller",
        "put_IsVisible(1)",
        "settings.put_IsScriptEnabled(1)",
        "settings.put_AreDefaultScriptDialogsEnabled(1)",
        "settings.put_IsWebMessageEnabled(1)",
        "settings.put_AreDefaultContextMenusEnabled(0)",
        "settings.put_AreDevToolsEnabled(0)",
        "AddScriptToExecuteOnDocumentCreated(function IFxSendMsg(m) {window.chrome.webview.postMessage(m)};)",
        "AddScriptToExecuteOnDocumentCreated(document.addEventListener('keydown', function(e) { "
        "if(document.activeElement.type != \"text\") { IFxSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, "
        "'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, 'A': e.altKey, 'isUp': false}); }});)",
        "AddScriptToExecuteOnDocumentCreated(document.addEventListener('keydown', function(e) { "
        "if(document.activeElement.type != \"text\" && e.keyCode == 32) { IFxSendMsg('kp32'); }});)",
        "AddScriptToExecuteOnDocumentCreated(document.addEventListener('keyup', function(e) { "
        "if(document.activeElement.type != \"text\") { IFxSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, "
        "'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, 'A': e.altKey, 'isUp': true}); }});)",
        "add_WebMessageReceived",
        "add_NavigationStarting",
        "add_NavigationCompleted",
        "add_NewWindowRequested",
        "add_DownloadStarting",
        "put_Bounds(0,0,801,601)",
        "NavigateToString(<html><body>editor</body></html>)",
    };
    const auto log = Log();
    // Checked first, so begin() plus the expected size cannot run past end(). Entries after the
    // expected prefix, such as ExecuteScript, are allowed.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(expected.size())), expected);
    // Page loaded: the parameter list goes to the page.
    EXPECT_EQ(CountPrefix("ExecuteScript(SAMFD(-1, "), 1);
    // The host's own document loads without any navigation being cancelled.
    EXPECT_FALSE(Logged("navigation.put_Cancel(1)"));
  }
  // The editor went with everything it held.
  Fake().RunPending();
  // After deferred work has run, no fake object is alive and the fake keeps no reference to any
  // host object.
  EXPECT_EQ(Fake().LiveObjects(), 0);
  EXPECT_EQ(Fake().HeldHostObjects(), 0);
}

TEST_F(WebView2Host, PageMessagesReachThePluginAndValuesGoBack) {
  Editor editor;
  ASSERT_EQ(editor.OpenEditor(parent), parent);
  ASSERT_TRUE(Pump([&] { return editor.opened == 1; }));
  // The message reaches SetParamValueFromUI synchronously, so exactly one entry exists straight
  // after the fire: index 1 with value 0.25.
  ASSERT_TRUE(Fake().FireWebMessage("{\"msg\":\"SPVFUI\",\"paramIdx\":1,\"value\":0.25}"));
  ASSERT_EQ(editor.set.size(), 1u);
  EXPECT_EQ(editor.set[0], (std::pair<int, double>{1, 0.25}));
  // The value is written into the script with six decimals, so 0.75 becomes 0.750000.
  editor.PostParamValueToUI(1, 0.75, true);
  EXPECT_TRUE(Logged("ExecuteScript(SPVFD(1, 0.750000))"));

  // A script's result reaches its completion; no result text, no completion.
  std::vector<std::string> results;
  // Each EvaluateJavaScript uses the result set just before it. The null result for the second
  // call is why only one completion is expected.
  Fake().SetScriptResult("{\"answer\":42}");
  editor.EvaluateJavaScript("answer()", [&](const char* r) { results.push_back(r); });
  Fake().SetScriptResult(nullptr);
  editor.EvaluateJavaScript("nothing()", [&](const char* r) { results.push_back(r); });
  // Completions arrive as fake tasks, so the loop is pumped until none remain.
  Pump([] { return Fake().PendingTasks() == 0; });
  EXPECT_EQ(results, std::vector<std::string>{"{\"answer\":42}"});

  // Malformed page messages are dropped without a word.
  ASSERT_TRUE(Fake().FireWebMessage(nullptr));
  // An array and a bare string are not objects with a msg field, so set stays at one entry.
  ASSERT_TRUE(Fake().FireWebMessage("[1,2]"));
  ASSERT_TRUE(Fake().FireWebMessage("\"just a string\""));
  EXPECT_EQ(editor.set.size(), 1u);
}

TEST_F(WebView2Host, SpaceFromThePageGoesToTheParentWindow) {
  Page page;
  OpenLive(page);
  // The bare string kp32, which the start-up script sends for the space key, becomes a key at the
  // parent window. It arrives through the message loop, hence the pump of up to 1000.
  ASSERT_TRUE(Fake().FireWebMessage("\"kp32\""));
  EXPECT_TRUE(Pump([&] { return hosttest::SpaceKeysAt(parent) == 1; }, 1000));
  // The space message is consumed by the host and never reaches the owner.
  EXPECT_TRUE(page.messages.empty());
  // An object whose msg is kp32 is not the space signal, so it goes to the owner like any other
  // message.
  ASSERT_TRUE(Fake().FireWebMessage("{\"msg\":\"kp32\"}"));
  ASSERT_TRUE(Fake().FireWebMessage("{\"msg\":\"JSREADY\"}"));
  EXPECT_EQ(page.messages, (std::vector<std::string>{"{\"msg\":\"kp32\"}", "{\"msg\":\"JSREADY\"}"}));
  // Pumping with a predicate that is never true gives any stray key time to arrive before the
  // count is checked again.
  Pump([] { return false; }, 50);
  EXPECT_EQ(hosttest::SpaceKeysAt(parent), 1);
  // Unreadable or oversized messages are dropped.
  ASSERT_TRUE(Fake().FireWebMessage(nullptr));
  // The two quotes make the text two units longer than kMaxPageMessageUnits, so the whole message
  // is dropped.
  std::string huge = "\"" + std::string(size_t(fx::kMaxPageMessageUnits), 'a') + "\"";
  ASSERT_TRUE(Fake().FireWebMessage(huge.c_str()));
  EXPECT_EQ(page.messages.size(), 2u);
}

TEST_F(WebView2Host, OnlyTheHostsOwnDocumentMayLoad) {
  Page page;
  OpenLive(page);
  page.LoadHtmlString("<p>x</p>");
  ASSERT_TRUE(Pump([&] { return page.loaded == 1; }));
  struct Case {
    const char* uri;
    int32_t cancelled;
  };
  // After LoadHtmlString, only about:blank and data: documents pass. Web, file and even the
  // virtual host's address are cancelled, because no folder has been loaded.
  for (const Case& c : {Case{"about:blank", 0}, Case{"data:text/html,<p>y</p>", 0}, Case{"https://evil.example/", 1},
                        Case{"file:///C:/Windows/win.ini", 1}, Case{"http://tarnelpelvane.example/index.html", 1}}) {
    int32_t cancelled = -1;
    // Starting at -1 catches a handler that never writes the flag.
    ASSERT_TRUE(Fake().FireNavigationStarting(c.uri, &cancelled));
    EXPECT_EQ(cancelled, c.cancelled) << c.uri;
  }
  // The owner may refuse even its own document.
  page.allowNavigation = false;
  int32_t cancelled = -1;
  Fake().FireNavigationStarting("about:blank", &cancelled);
  EXPECT_EQ(cancelled, 1);
  page.allowNavigation = true;
  // Only a successful navigation reports a loaded page.
  Fake().FireNavigationCompleted(false);
  EXPECT_EQ(page.loaded, 1);

  // A local file maps its folder to the virtual host name and is then opened as an https address
  // on that host. GetContentFolder reports the same folder.
  page.LoadLocalFile("C:\\ui\\index.html", "");
  EXPECT_TRUE(Logged("SetVirtualHostNameToFolderMapping(tarnelpelvane.example,C:\\ui,2)"));
  EXPECT_TRUE(Logged("Navigate(https://tarnelpelvane.example/index.html)"));
  fx::GrowString folder;
  page.GetContentFolder(folder);
  EXPECT_STREQ(folder.Get(), "C:\\ui");
  ASSERT_TRUE(Pump([&] { return page.loaded == 2; }));
  // With a folder loaded, other files on that host pass, and data: documents are now cancelled.
  Fake().FireNavigationStarting("https://tarnelpelvane.example/other.html", &cancelled);
  EXPECT_EQ(cancelled, 0);
  Fake().FireNavigationStarting("data:text/html,<p>z</p>", &cancelled);
  EXPECT_EQ(cancelled, 1);
  // A bare name, or one that starts with a slash, has no folder, so the content folder becomes
  // empty. Both still load, which brings loaded to 4.
  for (const char* name : {"index.html", "/index.html"}) {
    page.LoadLocalFile(name, "");
    page.GetContentFolder(folder);
    EXPECT_STREQ(folder.Get(), "") << name;
  }
  ASSERT_TRUE(Pump([&] { return page.loaded == 4; }));
  page.NavigateToUrl("https://tarnel.example/manual");
  ASSERT_TRUE(Pump([&] { return page.loaded == 5; }));
  // After NavigateToUrl, addresses under the same path pass, including one with a trailing slash,
  // while another path on the same host is cancelled.
  Fake().FireNavigationStarting("https://tarnel.example/manual/", &cancelled);
  EXPECT_EQ(cancelled, 0);
  Fake().FireNavigationStarting("https://tarnel.example/elsewhere", &cancelled);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(WebView2Host, NewWindowsOpenOnlyWebAddresses) {
  Page page;
  OpenLive(page);
  // Files, scripts and other schemes never open anywhere, not even in a window of the runtime's own.
  for (const char* uri : {"file:///C:/Windows/System32/calc.exe", "javascript:alert(1)", "ftp://host/x",
                          "ms-settings:privacy", "https://", "https://a b", "C:\\evil.exe"}) {
    int32_t handled = -1;
    ASSERT_TRUE(Fake().FireNewWindow(uri, &handled));
    EXPECT_EQ(handled, 1) << uri;
  }
  EXPECT_TRUE(hosttest::BrowserOpens().empty());
  // Without the test shell, a real web address would reach the system's browser, so the rest is
  // skipped.
  if (!hosttest::HasTestShell()) GTEST_SKIP() << "web addresses would open the system's browser here";
  int32_t handled = -1;
  // A valid https address is handled and handed to the shell exactly once.
  Fake().FireNewWindow("https://tarnel.example/help", &handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(hosttest::BrowserOpens(), std::vector<std::string>{"https://tarnel.example/help"});
  // Offline, or when the shell cannot open it, the request is left to the runtime.
  hosttest::SetOnline(false);
  // While offline, handled stays 0. With a shell that fails, it is also 0, and the browser record
  // still holds only the earlier address.
  Fake().FireNewWindow("HTTP://tarnel.example/", &handled);
  EXPECT_EQ(handled, 0);
  hosttest::SetOnline(true);
  hosttest::SetShellWorks(false);
  Fake().FireNewWindow("http://tarnel.example/", &handled);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(hosttest::BrowserOpens().size(), 1u);
}

TEST_F(WebView2Host, DownloadsAreRefusedUnlessAskedForAndStayInTheirFolder) {
  Page page;
  OpenLive(page);
  // Refused: cancelled at once, yet its path is chosen and its handlers registered as for any download, so
  // the page hears it fail when the runtime ends it.
  Fake().Reset();
  int32_t cancelled = -1, handled = -1;
  ASSERT_TRUE(Fake().FireDownload("https://x/evil.exe", "application/octet-stream", "C:\\Downloads\\evil.exe",
                                  &cancelled, &handled));
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(handled, 1);
  // The proposed folder is replaced by the download folder, and only the file name is kept.
  const std::string refusedPath = hosttest::DownloadFolder() + "\\evil.exe";
  EXPECT_EQ(page.proposedPaths, std::vector<std::string>{"C:\\Downloads\\evil.exe"});
  // Even a refused download gets its path and both handlers, in this order, after being marked
  // handled and cancelled.
  EXPECT_EQ(Log(), (std::vector<std::string>{"download.put_Handled(1)", "download.put_Cancel(1)",
                                             "download.put_ResultFilePath(" + refusedPath + ")",
                                             "add_BytesReceivedChanged", "add_StateChanged"}));
  EXPECT_TRUE(page.failed.empty());
  // The failure is reported later through the loop, and each handler is removed exactly once.
  ASSERT_TRUE(Pump([&] { return !page.failed.empty(); }));
  EXPECT_EQ(page.failed, std::vector<std::string>{refusedPath});
  EXPECT_TRUE(page.finished.empty());
  EXPECT_TRUE(page.progress.empty());
  EXPECT_EQ(CountPrefix("remove_BytesReceivedChanged"), 1);
  EXPECT_EQ(CountPrefix("remove_StateChanged"), 1);
  // With both handlers removed, the fake has nothing to deliver a later state to and returns
  // false.
  EXPECT_FALSE(Fake().FireDownloadState(2));  // ended: it cannot complete after all
  page.failed.clear();

  Fake().Reset();
  page.allowDownload = true;
  // The traversal in the proposed path is discarded, and only p.fxp under the download folder
  // remains.
  ASSERT_TRUE(Fake().FireDownload("https://x/p.fxp", "application/octet-stream",
                                  "C:\\Users\\mix\\Downloads\\..\\..\\..\\Windows\\p.fxp", &cancelled, &handled));
  EXPECT_EQ(cancelled, 0);
  const std::string path = hosttest::DownloadFolder() + "\\p.fxp";
  EXPECT_TRUE(Logged("download.put_ResultFilePath(" + path + ")"));
  Fake().FireDownloadProgress(50, 100);
  // State 0 reports nothing. State 2 finishes the download with the chosen path, after the single
  // progress report of 50 of 100.
  Fake().FireDownloadState(0);
  Fake().FireDownloadState(2);
  EXPECT_EQ(page.progress, (std::vector<std::pair<int64_t, int64_t>>{{50, 100}}));
  EXPECT_EQ(page.finished, std::vector<std::string>{path});
  EXPECT_EQ(CountPrefix("remove_BytesReceivedChanged"), 1);
  EXPECT_EQ(CountPrefix("remove_StateChanged"), 1);

  // The reserved name CON becomes _CON, and state 1 reports a failure with that path.
  Fake().FireDownload("https://x/q", "text/plain", "C:\\Downloads\\CON", &cancelled, &handled);
  Fake().FireDownloadState(1);
  EXPECT_EQ(page.failed, std::vector<std::string>{hosttest::DownloadFolder() + "\\_CON"});
  // Disposing the control and running pending work leaves the fake holding no host objects.
  page.DisposeWebView();
  Fake().RunPending();
  EXPECT_EQ(Fake().HeldHostObjects(), 0);
}

TEST_F(WebView2Host, ADownloadWhoseOwnerGivesUpTheControlIsCancelled) {
  // Whichever hook disposes the control, the download is cancelled, and no failure is reported
  // afterwards.
  for (const char* hook : {"AllowDownload", "ChooseDownloadPath"}) {
    Page page;
    OpenLive(page);
    page.allowDownload = true;
    page.disposeIn = hook;
    int32_t cancelled = -1, handled = -1;
    ASSERT_TRUE(Fake().FireDownload("https://x/p.fxp", "application/octet-stream", "C:\\Downloads\\p.fxp",
                                    &cancelled, &handled));
    EXPECT_EQ(cancelled, 1) << hook;
    Fake().RunPending();
    EXPECT_TRUE(page.failed.empty()) << hook;  // nobody left to tell
    EXPECT_EQ(Fake().HeldHostObjects(), 0) << hook;
  }
}

TEST(WebView2HostNames, DownloadFileNamesStayInTheirFolder) {
  // Folders and traversal are stripped. Dot-only or empty names become download, forbidden and
  // control characters are removed, and outer spaces and dots are trimmed. Reserved device names
  // get an underscore even with an extension, and UTF-8 letters are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"report.txt", "report.txt"},       {"C:\\a\\b\\c.txt", "c.txt"},  {"../../x.dll", "x.dll"},
      {"..", "download"},                 {"", "download"},              {"e:vil?<>|*\".txt", "evil.txt"},
      {" .hidden. ", "hidden"},           {"CON", "_CON"},               {"lpt1.log", "_lpt1.log"},
      {"file.txt:stream", "file.txtstream"}, {"a\x01\x1f" "b", "ab"},   {"\xC3\xA9t\xC3\xA9.wav", "\xC3\xA9t\xC3\xA9.wav"},
  };
  for (auto& c : cases) {
    fx::GrowString out;
    fx::SafeDownloadFileName(c.first, out);
    EXPECT_STREQ(out.Get(), c.second) << c.first;
  }
  fx::GrowString out;
  // 500 characters are cut to 200 units.
  fx::SafeDownloadFileName(std::string(500, 'n').c_str(), out);
  EXPECT_EQ(out.GetLength(), 200);
}

TEST_F(WebView2Host, EveryCreationFailureEndsCleanly) {
  struct Case {
    wv2fake::Step step;
    HRESULT result;
    bool openFails;
  };
  // Only a failure at EnvironmentStart happens during the open call and makes it return null.
  // Every later step fails asynchronously, so the open succeeds and OnEditorOpened never fires.
  const Case cases[] = {
      {wv2fake::Step::EnvironmentStart, wv2::kFileNotFound, true},
      {wv2fake::Step::Environment, wv2::kFail, false},
      {wv2fake::Step::EnvironmentNull, wv2::kOk, false},
      {wv2fake::Step::ControllerStart, wv2::kUnexpected, false},
      {wv2fake::Step::Controller, wv2::kAbort, false},
      {wv2fake::Step::ControllerNull, wv2::kOk, false},
      {wv2fake::Step::WebViewNull, wv2::kOk, false},
  };
  for (const Case& c : cases) {
    Fake().Reset();
    Fake().Fail(c.step, c.result);
    {
      Editor editor;
      void* opened = editor.OpenEditor(parent);
      EXPECT_EQ(opened, c.openFails ? nullptr : parent) << int(c.step);
      Pump([] { return Fake().PendingTasks() == 0; });
      EXPECT_EQ(editor.opened, 0) << int(c.step);
      // Without a control, scripts go nowhere and the plug-in carries on.
      editor.PostParamValueToUI(0, 0.5, true);
      EXPECT_EQ(CountPrefix("ExecuteScript"), 0) << int(c.step);
      // A second close after the first must do nothing harmful.
      editor.CloseEditor();
      editor.CloseEditor();
    }
    Fake().RunPending();
    EXPECT_EQ(Fake().LiveObjects(), 0) << int(c.step);
    EXPECT_EQ(Fake().HeldHostObjects(), 0) << int(c.step);
  }
}

TEST_F(WebView2Host, MissingNewerInterfacesLeaveTheirFeaturesOut) {
  // Without these interfaces, the download handler and background colour are left out. The folder
  // mapping is skipped, yet the page still navigates to the virtual host's address and remembers
  // the folder.
  Fake().Fail(wv2fake::Step::NoWebView3, wv2::kOk);
  Fake().Fail(wv2fake::Step::NoController2, wv2::kOk);
  Page page(false, true);  // transparent, with debugging features
  OpenLive(page);
  EXPECT_FALSE(Logged("add_DownloadStarting"));
  EXPECT_EQ(CountPrefix("put_DefaultBackgroundColor"), 0);
  EXPECT_TRUE(Logged("settings.put_AreDevToolsEnabled(1)"));
  page.LoadLocalFile("C:\\ui\\index.html", "");
  EXPECT_EQ(CountPrefix("SetVirtualHostNameToFolderMapping"), 0);
  EXPECT_TRUE(Logged("Navigate(https://tarnelpelvane.example/index.html)"));
  fx::GrowString folder;
  page.GetContentFolder(folder);
  EXPECT_STREQ(folder.Get(), "C:\\ui");
  page.DisposeWebView();
  // No download handler was added, so none is removed.
  EXPECT_FALSE(Logged("remove_DownloadStarting"));

  Fake().Reset();
  // A transparent page gets a fully transparent default background once the newer controller
  // interface is present.
  Page clear(false, false);
  OpenLive(clear);
  EXPECT_TRUE(Logged("put_DefaultBackgroundColor(0,0,0,0)"));
}

TEST_F(WebView2Host, ClosingWhileCreationIsUnderWay) {
  // Closed before the environment arrives, and before the controller arrives.
  for (const char* until : {"", "CreateCoreWebView2Controller"}) {
    Fake().Reset();
    {
      Page page;
      ASSERT_EQ(page.OpenWebView(parent, 0, 0, 100, 50, 1.0f), parent);
      if (*until) {
        ASSERT_TRUE(Pump([&] { return Logged(until); }));
      }
      page.DisposeWebView();
      Pump([] { return Fake().PendingTasks() == 0; });
      EXPECT_EQ(page.created, 0) << until;
      // After disposal, scripts are dropped and no ExecuteScript is logged.
      page.EvaluateJavaScript("x()");
      EXPECT_EQ(CountPrefix("ExecuteScript"), 0);
    }
    Fake().RunPending();
    EXPECT_EQ(Fake().LiveObjects(), 0) << until;
    EXPECT_EQ(Fake().HeldHostObjects(), 0) << until;
  }
  // The owner itself goes while the runtime is still working.
  Fake().Reset();
  {
    // Destroying the page itself while creation is pending must still leave no objects behind.
    auto page = std::make_unique<Page>();
    page->OpenWebView(parent, 0, 0, 100, 50, 1.0f);
    page.reset();
  }
  Pump([] { return Fake().PendingTasks() == 0; });
  EXPECT_EQ(Fake().LiveObjects(), 0);
  EXPECT_EQ(Fake().HeldHostObjects(), 0);
  // A second opening replaces the first control.
  Page page;
  OpenLive(page);
  // A second open closes the first control, which is logged as exactly one Close, and reports
  // creation again.
  ASSERT_EQ(page.OpenWebView(parent, 0, 0, 100, 50, 1.0f), parent);
  ASSERT_TRUE(Pump([&] { return page.created == 2; }));
  EXPECT_EQ(CountPrefix("Close"), 1);
}

TEST_F(WebView2Host, BoundsVisibilityAndClosing) {
  Page page;
  // With a null parent, the open returns null and makes no call to the fake.
  EXPECT_EQ(page.OpenWebView(nullptr, 0, 0, 10, 10, 1.0f), nullptr);  // nowhere to put it
  EXPECT_EQ(Fake().LogSize(), 0);
  // Hiding before the open makes the control start invisible.
  page.SetWebViewHidden(true);
  // The right and bottom edges are logged as one more than the size rounded up, so 800.4 gives 802
  // and 600 gives 601.
  ASSERT_EQ(page.OpenWebView(parent, 0, 0, 800.4f, 600, 2.0f), parent);
  ASSERT_TRUE(Pump([&] { return page.created == 1; }));
  EXPECT_TRUE(Logged("put_IsVisible(0)"));
  EXPECT_TRUE(Logged("put_Bounds(0,0,802,601)"));  // the opening's scale is not applied
  // At scale 1.5, 800 by 600 becomes 1200 by 900, logged as 1201 by 901.
  page.SetViewBounds(0, 0, 800, 600, 1.5f);
  EXPECT_TRUE(Logged("SetBoundsAndZoomFactor(0,0,1201,901,1)"));
  // A left edge of 0.2 is logged as 1, and its right edge of 800.2 is logged as 802.
  page.SetViewBounds(0.2f, 0, 800, 600, 1.0f);
  EXPECT_TRUE(Logged("SetBoundsAndZoomFactor(1,0,802,601,1)"));
  page.SetWebViewHidden(false);
  EXPECT_TRUE(Logged("put_IsVisible(1)"));
  page.ReloadPage();
  EXPECT_TRUE(Logged("Reload"));

  // Disposal removes the five handlers in the order they were added, then closes the controller.
  page.DisposeWebView();
  const auto log = Log();
  const std::vector<std::string> tail(log.end() - 6, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"remove_WebMessageReceived", "remove_NavigationStarting",
                                            "remove_NavigationCompleted", "remove_NewWindowRequested",
                                            "remove_DownloadStarting", "Close"}));
  // Once the control is gone, further calls log nothing.
  const size_t before = Log().size();
  page.DisposeWebView();
  page.LoadHtmlString("<p/>");
  page.SetViewBounds(0, 0, 10, 10, 1.0f);
  EXPECT_EQ(Log().size(), before);
  // The stored rectangle waits for the next control.
  page.OpenWebView(parent, 0, 0, 10, 10, 1.0f);
  page.SetViewBounds(0, 0, 20, 20, 1.0f);
  ASSERT_TRUE(Pump([&] { return page.created == 2; }));
  EXPECT_TRUE(Logged("put_Bounds(0,0,21,21)"));
}

TEST_F(WebView2Host, AnOverlongCacheFolderIsPassedAsEmpty) {
  if (!hosttest::HasTestShell()) GTEST_SKIP() << "the cache folder is the system's here";
  // A folder this long is passed to the environment as an empty user data folder.
  hosttest::SetCacheFolder("C:\\" + std::string(4093, 'c'));  // 4096 units with the NUL
  {
    Page page;
    page.OpenWebView(parent, 0, 0, 10, 10, 1.0f);
    EXPECT_TRUE(Logged("CreateEnvironment(browser=null,userData=)"));
  }
  // One unit shorter, the folder is passed through unchanged.
  hosttest::SetCacheFolder("C:\\" + std::string(4092, 'c'));
  Fake().Reset();
  {
    Page page;
    page.OpenWebView(parent, 0, 0, 10, 10, 1.0f);
    EXPECT_EQ(CountPrefix("CreateEnvironment(browser=null,userData=C:\\cc"), 1);
  }
  // Restores an ordinary cache folder for the tests that follow.
  hosttest::SetCacheFolder("C:\\Users\\mix\\AppData\\Roaming\\Tarnel\\WebViewCache");
}

}  // namespace
