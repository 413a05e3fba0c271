/*
 * Checks that the embedded editor page decodes back to the exact bytes of its source document, and
 * that the page-setup hook loads that page into the web view each time the editor is created. The
 * first test compares the decoded buffer with the file at FX_EDITOR_DOCUMENT_PATH. The second
 * counts the HTML loads that a recording web view captures across two openings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "EmbeddedUI.h"
#include "TestDelegate.h"
#include "testing/RecordingWebView.h"

namespace fx {
namespace {

TEST(EmbeddedUI, DecodesToTheDocumentItWasBuiltFrom) {
  EXPECT_EQ(kEmbeddedUIDocumentChars, int32_t(std::strlen(EmbeddedUIDocument)));
  // The stored text is base64, so n bytes take ceil(n / 3) groups of four characters; for example,
  // 10 bytes give (10 + 2) / 3 * 4 = 16 characters.
  EXPECT_EQ(kEmbeddedUIDocumentChars, (kEmbeddedUIDocumentBytes + 2) / 3 * 4);
  GrowBuffer html;
  ASSERT_TRUE(DecodeEmbeddedUI(html));
  // The decoded buffer is one byte longer than the document, and that last byte is the NUL checked
  // below, so the text can be read as a C string.
  ASSERT_EQ(html.GetSize(), kEmbeddedUIDocumentBytes + 1);
  const char* text = reinterpret_cast<const char*>(html.Data());
  EXPECT_EQ(text[kEmbeddedUIDocumentBytes], '\0');

  std::ifstream file(FX_EDITOR_DOCUMENT_PATH, std::ios::binary);
  // Skipping instead of failing keeps the decoding checks above when the source document cannot be
  // opened.
  if (!file) GTEST_SKIP() << "document not readable here: " << FX_EDITOR_DOCUMENT_PATH;
  const std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(int32_t(document.size()), kEmbeddedUIDocumentBytes);
  EXPECT_EQ(std::string(text, size_t(kEmbeddedUIDocumentBytes)), document);
}

TEST(EmbeddedUI, PageSetupLoadsTheDocumentOnEveryCreation) {
  testing::TestDelegate d(1);
  auto& web = testing::RecordingWebView::Attach(d);
  d.mPageSetupFunction = [&d] { LoadEmbeddedUI(d); };
  // createOnOpen makes the view report creation on every OpenEditor, and creation is what runs the
  // page setup, so two openings must give two identical loads.
  web.createOnOpen = true;
  d.OpenEditor(nullptr);
  d.CloseEditor();
  d.OpenEditor(nullptr);
  ASSERT_EQ(web.htmlLoads.size(), 2u);
  EXPECT_EQ(int32_t(web.htmlLoads[0].size()), kEmbeddedUIDocumentBytes);
  EXPECT_EQ(web.htmlLoads[1], web.htmlLoads[0]);
}

}  // namespace
}  // namespace fx
