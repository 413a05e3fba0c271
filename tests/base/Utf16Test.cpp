#include <gtest/gtest.h>

#include <string>

#include "GrowString.h"
#include "WideFromUtf8.h"

namespace fx {
namespace {

std::u16string Wide(const char* utf8) {
  WideFromUtf8 w(utf8);
  return std::u16string(reinterpret_cast<const char16_t*>(w.Get()), size_t(w.GetLength()));
}

// Runs of U+FFFD as one.
[[maybe_unused]] std::u16string CollapseReplacements(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == 0xFFFD && !out.empty() && out.back() == 0xFFFD) continue;
    out.push_back(c);
  }
  return out;
}

std::string Narrow(const std::u16string& utf16) {
  GrowString s("previous");
  s.SetFromWide(reinterpret_cast<const WideChar*>(utf16.c_str()));
  return s.Get();
}

TEST(Utf16, WellFormedTextRoundTrips) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},                  // two-byte sequences
      {"\xE2\x82\xAC", u"\u20AC"},                               // three bytes
      {"\xF0\x9F\x8E\xB5", std::u16string{char16_t(0xD83C), char16_t(0xDFB5)}},  // a surrogate pair
      {"\xF4\x8F\xBF\xBF", std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}},  // U+10FFFF
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Wide(c.utf8), c.utf16);
    EXPECT_EQ(Narrow(c.utf16), c.utf8);
  }
  EXPECT_EQ(Wide(nullptr), u"");
}

TEST(Utf16, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"a\x80z", u"a\uFFFDz"},                 // lone continuation byte
      {"a\xC3z", u"a\uFFFDz"},                 // truncated sequence, next byte kept
      {"a\xC3", u"a\uFFFD"},                   // truncated at the end of the text
      {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"}, // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
      {"\xE2\x82z", u"\uFFFDz"},  // the maximal valid prefix is one replacement
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
#ifdef _WIN32
    // The system conversion may replace an ill-formed run with fewer U+FFFD than one per maximal subpart;
    // what must hold is that the run is replaced and the valid text around it kept.
    EXPECT_EQ(CollapseReplacements(Wide(c.utf8)), CollapseReplacements(c.utf16));
#else
    EXPECT_EQ(Wide(c.utf8), c.utf16);
#endif
  }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Narrow(std::u16string{u'a', char16_t(0xD83C), u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Narrow(std::u16string{u'a', char16_t(0xDFB5)}), "a\xEF\xBF\xBD");
  EXPECT_EQ(Narrow(std::u16string{char16_t(0xD83C)}), "\xEF\xBF\xBD");
}

TEST(Utf16, CountsIncludeTheNulAndShortOutputsFail) {
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x8E\xB5", nullptr, 0), 3);
  EXPECT_EQ(Utf16FromUtf8("", nullptr, 0), 1);
  WideChar small[2];
  EXPECT_EQ(Utf16FromUtf8("abc", small, 2), 0);
  const WideChar pair[] = {WideChar(0xD83C), WideChar(0xDFB5), 0};
  EXPECT_EQ(Utf8FromUtf16(pair, nullptr, 0), 5);
  char bytes[4];
  EXPECT_EQ(Utf8FromUtf16(pair, bytes, 4), 0);
}

}  // namespace
}  // namespace fx
