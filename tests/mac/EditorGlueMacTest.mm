#include <string>
#include <vector>

#include "MacTestSupport.h"
#include "TestDelegate.h"
#import "WkWebViewClasses.h"

namespace fx::testing {
namespace {

using WebView = IFxWkWebView_vTarnelPelvane_vst3;

// The delegate the way the plug-in sets it up: its page set-up function loads a document.
class GlueDelegate : public TestDelegate {
 public:
  GlueDelegate() : TestDelegate(2) {
    mEditorWidth = 800;
    mEditorHeight = 600;
    mPageSetupFunction = [this] {
      ++loads;
      LoadHtmlString("<html></html>");
    };
  }
  int loads = 0;
};

class EditorGlueMacTest : public MacTest {
 protected:
  void SetUp() override {
    MacTest::SetUp();
    parent = [[NSView alloc] initWithFrame:NSMakeRect(0, 0, 1000, 800)];
  }
  void TearDown() override {
    [parent release];
    MacTest::TearDown();
  }

  static WebView* WebViewOf(NSView* helper) {
    return [[helper subviews] count] ? (WebView*)[[helper subviews] objectAtIndex:0] : nil;
  }
  static std::vector<std::string> Scripts(WebView* view) {
    std::vector<std::string> out;
    for (NSString* s in [view tp_evaluatedScripts]) out.push_back(Text(s));
    return out;
  }

  NSView* parent = nil;
};

TEST_F(EditorGlueMacTest, OpeningPlacesAHelperViewAndLoadsTheDocumentTwice) {
  GlueDelegate delegate;
  NSView* helper = (NSView*)delegate.OpenEditor(parent);
  ASSERT_NE(helper, nil);
  EXPECT_EQ(Text(NSStringFromClass([helper class])), "IFxWkWebViewEditorDelegateHelper_vTarnelPelvane_vst3");
  EXPECT_EQ([helper superview], parent);
  EXPECT_TRUE(NSEqualRects([helper frame], NSMakeRect(0, 0, 800, 600)));
  WebView* view = WebViewOf(helper);
  ASSERT_NE(view, nil);
  EXPECT_TRUE(NSEqualRects([view frame], NSMakeRect(0, 0, 800, 600)));
  EXPECT_EQ(delegate.loads, 2);
  EXPECT_EQ([[view tp_loads] count], 2u);
  EXPECT_TRUE(delegate.Take().empty());  // no size request on macOS
}

TEST_F(EditorGlueMacTest, ScriptsWaitForThePageAndFollowTheParameterList) {
  GlueDelegate delegate;
  delegate.PostParamValueToUI(0, 0.25, true);  // editor never opened yet: waits as well
  NSView* helper = (NSView*)delegate.OpenEditor(parent);
  WebView* view = WebViewOf(helper);
  delegate.PostControlValueToUI(7, 1.0);
  delegate.PostMidiToUI(MidiMessage{0, 0x90, 60, 100});
  EXPECT_EQ(delegate.mPendingScripts.size(), 3u);
  EXPECT_EQ([[view tp_evaluatedScripts] count], 0u);

  RunFor(0.2);  // load, then JSREADY 100 ms after the load event
  std::vector<std::string> scripts = Scripts(view);
  ASSERT_GE(scripts.size(), 4u);
  EXPECT_EQ(scripts[0].rfind("SAMFD(-1, ", 0), 0u);  // the parameter list first
  EXPECT_EQ(scripts[1], "SPVFD(0, 0.250000)");
  EXPECT_EQ(scripts[2], "SCVFD(7, 1.000000)");
  EXPECT_EQ(scripts[3], "SMMFD(144, 60, 100)");
  EXPECT_GT(scripts.size(), 4u);  // then the editor-opened handler's values
  EXPECT_EQ(scripts[4].rfind("SPVFD(0, ", 0), 0u);
  EXPECT_TRUE(delegate.mPendingScripts.empty());

  delegate.PostParamValueToUI(1, 0.5, true);
  EXPECT_EQ(Scripts(view).back(), "SPVFD(1, 0.500000)");
  EXPECT_TRUE(delegate.mPendingScripts.empty());
}

TEST_F(EditorGlueMacTest, ResizingSetsBothViewsWithoutScaling) {
  GlueDelegate delegate;
  delegate.windowScale = 2.0f;
  NSView* helper = (NSView*)delegate.OpenEditor(parent);
  delegate.Take();
  EXPECT_TRUE(delegate.SetScaledEditorSize(900, 700));
  EXPECT_TRUE(NSEqualRects([helper frame], NSMakeRect(0, 0, 900, 700)));
  EXPECT_TRUE(NSEqualRects([WebViewOf(helper) frame], NSMakeRect(0, 0, 900, 700)));
  delegate.HostWindowResized(640, 480);
  EXPECT_TRUE(NSEqualRects([WebViewOf(helper) frame], NSMakeRect(0, 0, 640, 480)));
  EXPECT_EQ(delegate.Take(), (std::vector<std::string>{"size 900x700 resize", "size 640x480"}));
  delegate.ResizeHostView(300, 200);
  EXPECT_TRUE(NSEqualRects([helper frame], NSMakeRect(0, 0, 300, 200)));
  EXPECT_TRUE(delegate.Take().empty());
}

TEST_F(EditorGlueMacTest, KeysGoBackToTheHost) {
  GlueDelegate delegate;
  KeyStroke space;
  space.virtualKey = 32;
  EXPECT_FALSE(delegate.OnKeyPressed(space));
  EXPECT_FALSE(delegate.OnKeyReleased(space));
}

TEST_F(EditorGlueMacTest, ReopeningReplacesTheHelperAndTheWebView) {
  GlueDelegate delegate;
  NSView* first = [(NSView*)delegate.OpenEditor(parent) retain];
  WebView* firstView = [WebViewOf(first) retain];
  NSView* second = (NSView*)delegate.OpenEditor(parent);
  EXPECT_EQ([first superview], nil);
  EXPECT_EQ([firstView superview], nil);
  EXPECT_EQ([[parent subviews] count], 1u);
  EXPECT_EQ([[parent subviews] objectAtIndex:0], second);
  EXPECT_EQ(delegate.loads, 4);
  RunFor(0.2);
  EXPECT_EQ([[firstView tp_evaluatedScripts] count], 0u);
  EXPECT_GT([[WebViewOf(second) tp_evaluatedScripts] count], 0u);
  delegate.CloseEditor();
  EXPECT_EQ([[WebViewOf(second) subviews] count], 0u);
  EXPECT_EQ(delegate.Take().back(), "closed");
  [firstView release];
  [first release];
}

TEST_F(EditorGlueMacTest, QueueKeepsTheNewestScriptsWithinItsBound) {
  GlueDelegate delegate;
  const size_t total = WebViewEditorDelegate::kMaxPendingScripts + 10;
  for (size_t i = 0; i < total; ++i) delegate.PostControlValueToUI(int(i), 0.0);
  ASSERT_EQ(delegate.mPendingScripts.size(), WebViewEditorDelegate::kMaxPendingScripts);
  EXPECT_EQ(delegate.mPendingScripts.front(), "SCVFD(10, 0.000000)");
}

// A web view that checks, while it is handed a script, that the queue's lock is free: the web view may
// call back into the delegate, which takes the lock again.
class LockProbe : public IWebViewImpl {
 public:
  explicit LockProbe(WebViewEditorDelegate& d) : mDelegate(d) {}
  void* OpenWebView(void*, float, float, float, float, float) override { return nullptr; }
  void DisposeWebView() override {}
  void SetWebViewHidden(bool) override {}
  void LoadHtmlString(const char*) override {}
  void NavigateToUrl(const char*) override {}
  void LoadLocalFile(const char*, const char*) override {}
  void ReloadPage() override {}
  void EvaluateJavaScript(const char* script, ScriptCompletion) override {
    const bool free = mDelegate.mPendingScriptsLock.try_lock();
    if (free) mDelegate.mPendingScriptsLock.unlock();
    results.push_back(std::string(script) + (free ? "" : " LOCKED"));
    if (std::string(script) == "SCVFD(1, 0.000000)") mDelegate.PostControlValueToUI(3, 0.0);  // sent meanwhile
  }
  void SetViewBounds(float, float, float, float, float) override {}
  void GetContentFolder(GrowString& out) const override { out.Set(""); }
  std::vector<std::string> results;

 private:
  WebViewEditorDelegate& mDelegate;
};

TEST_F(EditorGlueMacTest, ScriptsReachTheWebViewWithoutTheLockAndInOrder) {
  GlueDelegate delegate;
  auto probe = std::make_unique<LockProbe>(delegate);
  LockProbe* p = probe.get();
  delegate.ReplaceImpl(std::move(probe));
  delegate.PostControlValueToUI(1, 0.0);
  delegate.PostControlValueToUI(2, 0.0);
  delegate.OnWebContentLoaded();
  delegate.PostControlValueToUI(4, 0.0);
  std::vector<std::string> cvfd;
  for (const std::string& s : p->results) {
    EXPECT_EQ(s.find("LOCKED"), std::string::npos) << s;
    if (s.rfind("SCVFD", 0) == 0) cvfd.push_back(s);
  }
  EXPECT_EQ(cvfd, (std::vector<std::string>{"SCVFD(1, 0.000000)", "SCVFD(2, 0.000000)", "SCVFD(3, 0.000000)",
                                            "SCVFD(4, 0.000000)"}));
}

}  // namespace
}  // namespace fx::testing
