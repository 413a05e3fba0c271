#include <gtest/gtest.h>

#include "IWebView.h"
#include "TestDelegate.h"
#include "testing/RecordingWebView.h"

namespace fx {
namespace {

TEST(WebView, BaseHooksAllowNavigationAndRefuseDownloads) {
  IWebView view(false, true, nullptr);
  EXPECT_TRUE(view.AllowNavigation("https://example.com/"));
  EXPECT_FALSE(view.AllowDownload("application/octet-stream"));
  EXPECT_STREQ(view.LocalScheme(), "");
  EXPECT_FALSE(view.IsOpaque());
  EXPECT_TRUE(view.HasDebugFeatures());
  // Operations without a live control do nothing, twice over.
  view.DisposeWebView();
  view.DisposeWebView();
  view.EvaluateJavaScript("1", {});
  view.EvaluateJavaScript(nullptr, {});
}

TEST(WebView, EditorWithoutABrowserControlFailsToOpenCleanly) {
  // This build has no browser control: opening yields no view, and the page-bound calls go nowhere.
  testing::TestDelegate d(2);
  d.mEditorWidth = 800;
  d.mEditorHeight = 600;
  EXPECT_TRUE(d.IsOpaque());
  EXPECT_EQ(d.OpenEditor(nullptr), nullptr);
  d.PostParamValueToUI(0, 0.5, true);
  d.CloseEditor();
}

TEST(WebView, ReplacedControlIsDisposedAndTheNewOneServes) {
  IWebView view;
  auto& first = testing::RecordingWebView::Attach(view);
  view.OpenWebView(nullptr, 0, 0, 10, 10, 1);
  EXPECT_TRUE(first.isOpen);
  auto& second = testing::RecordingWebView::Attach(view);  // first is gone now
  view.EvaluateJavaScript("x()");
  ASSERT_EQ(second.scripts.size(), 1u);
  EXPECT_EQ(view.Impl(), &second);
}

}  // namespace
}  // namespace fx
