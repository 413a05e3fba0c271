/*
 * Tests a versioned state document: BuildText turns named parameter values and learned values into
 * JSON text, Append writes that text behind a four-byte length, and Read parses it back from a
 * start offset into a Content. Read reports Document, Corrupt or NotDocument, and through an
 * optional pointer gives the offset just past the bytes it consumed. The tests pin the exact
 * default text, bit-exact round trips, null for non-finite values, every way the length prefix can
 * fail to fit, nesting and size limits, and how entries of the wrong type are skipped.
 */
#include "StateDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "StateLimits.h"

namespace {

using StateDocument::Content;
using StateDocument::ReadStatus;

// The exact text BuildText must give for Defaults() and default learned values. Top-level and
// learningState keys come out in alphabetical order, while params keep the order they were given
// in.
const char kEmptyText[] =
    R"({"learningState":{"mIsLearning":false,"mT1176InputGain":1.0,"mT4KBCLearnedThreshDB":0.0,"mT4KBCPeak":0.0,)"
    R"("mT4KBCRMS":0.0},"params":[{"name":"Compression Type","value":1.0},{"name":"Compression Amount","value":50.0},)"
    R"({"name":"EQ Amount","value":100.0},{"name":"Bypass","value":0.0},{"name":"Output Gain","value":0.0}],)"
    R"("version":"1.1.1"})";

std::vector<StateDocument::NamedValue> Defaults() {
  return {{"Compression Type", 1.0}, {"Compression Amount", 50.0}, {"EQ Amount", 100.0}, {"Bypass", 0.0},
          {"Output Gain", 0.0}};
}

// Builds a chunk whose declared length need not match the text, so tests can declare lengths that
// do not fit. The int32 is copied in host byte order, which these tests rely on matching the
// low-byte-first prefix checked below.
std::vector<uint8_t> WithLength(int32_t length, const std::string& text) {
  std::vector<uint8_t> b(4 + text.size());
  std::memcpy(b.data(), &length, 4);
  if (!text.empty()) std::memcpy(b.data() + 4, text.data(), text.size());
  return b;
}

TEST(StateDocument, DefaultsGiveTheGoldenText) {
  EXPECT_EQ(StateDocument::BuildText(Defaults(), {}), kEmptyText);
  std::vector<uint8_t> bytes(8, 0xAB);  // a caller's header stays in front
  StateDocument::Append(bytes, kEmptyText);
  // Only the two low bytes are nonzero because the golden text is shorter than 65536 bytes; the
  // prefix lands at offset 8, behind the header.
  const int32_t n = static_cast<int32_t>(std::strlen(kEmptyText));
  ASSERT_EQ(bytes.size(), 12u + n);
  EXPECT_EQ(bytes[8], n & 0xFF);
  EXPECT_EQ(bytes[9], (n >> 8) & 0xFF);
  EXPECT_EQ(bytes[10], 0);
  EXPECT_EQ(bytes[11], 0);
  Content c;
  int64_t end = 0;
  ASSERT_EQ(StateDocument::Read(bytes.data(), bytes.size(), 8, c, &end), ReadStatus::Document);
  // The end offset counts from the buffer's start rather than from the start argument, so it
  // includes the 8 header bytes: 8 + 4 + n.
  EXPECT_EQ(end, 12 + n);
}

// The values include 1/3 and -7.3000000000000007, which only survive with all 17 significant
// digits. EXPECT_EQ on doubles compares exactly.
TEST(StateDocument, RoundTripKeepsDoublesBitForBit) {
  StateDocument::LearnedValues lv{true, 0.123456789012345678, -23.4567890123, 0.7071067811865476, 1e-300};
  auto params = Defaults();
  params[4].value = -7.3000000000000007;
  params[1].value = 1.0 / 3.0;
  std::vector<uint8_t> bytes;
  StateDocument::Append(bytes, StateDocument::BuildText(params, lv));
  Content c;
  int64_t end = 0;
  ASSERT_EQ(StateDocument::Read(bytes.data(), bytes.size(), 0, c, &end), ReadStatus::Document);
  EXPECT_EQ(end, static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(c.params.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(c.params[i].name, params[i].name);
    EXPECT_EQ(c.params[i].value, params[i].value);
  }
  EXPECT_EQ(*c.isLearning, true);
  EXPECT_EQ(*c.inputGain, lv.inputGain);
  EXPECT_EQ(*c.learnedThreshDB, lv.learnedThreshDB);
  EXPECT_EQ(*c.peak, lv.peak);
  EXPECT_EQ(*c.rms, lv.rms);
}

// Infinity and NaN become JSON null on write. On read, a null leaves its optional empty, while the
// untouched finite peak is still read.
TEST(StateDocument, NonFiniteLearnedValuesAreWrittenAsNullAndSkippedOnRead) {
  StateDocument::LearnedValues lv;
  lv.inputGain = std::numeric_limits<double>::infinity();
  lv.rms = std::nan("");
  const std::string text = StateDocument::BuildText(Defaults(), lv);
  EXPECT_NE(text.find("\"mT1176InputGain\":null"), std::string::npos);
  EXPECT_NE(text.find("\"mT4KBCRMS\":null"), std::string::npos);
  std::vector<uint8_t> bytes;
  StateDocument::Append(bytes, text);
  Content c;
  ASSERT_EQ(StateDocument::Read(bytes.data(), bytes.size(), 0, c, nullptr), ReadStatus::Document);
  EXPECT_FALSE(c.inputGain.has_value());
  EXPECT_FALSE(c.rms.has_value());
  EXPECT_TRUE(c.peak.has_value());
}

TEST(StateDocument, LengthPrefixBounds) {
  const std::string text = R"({"version":"x"})";
  const int32_t n = static_cast<int32_t>(text.size());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t start;
    ReadStatus status;
  } cases[] = {
      {"exact fit", WithLength(n, text), 0, ReadStatus::Document},
      // A "{" after the length marks a document; a length that does not fit it is a damaged one.
      {"length 0", WithLength(0, text), 0, ReadStatus::Corrupt},
      {"negative length", WithLength(-1, text), 0, ReadStatus::Corrupt},
      {"most negative length", WithLength(INT32_MIN, text), 0, ReadStatus::Corrupt},
      {"one byte beyond the end", WithLength(n + 1, text), 0, ReadStatus::Corrupt},
      {"five bytes beyond the end", WithLength(n + 5, text), 0, ReadStatus::Corrupt},
      {"twice the length", WithLength(2 * n, text), 0, ReadStatus::Corrupt},
      {"largest length", WithLength(INT32_MAX, text), 0, ReadStatus::Corrupt},
      // Anything else with a length that does not fit is other data (plain parameter values).
      {"length 0, no brace", WithLength(0, "xyz"), 0, ReadStatus::NotDocument},
      {"negative length, no brace", WithLength(-1, std::string(40, '\0')), 0, ReadStatus::NotDocument},
      {"too long, no brace", WithLength(100, std::string(40, '\x3f')), 0, ReadStatus::NotDocument},
      {"negative start", WithLength(n, text), -1, ReadStatus::NotDocument},
      {"start leaves 3 bytes", WithLength(n, text), n + 1, ReadStatus::NotDocument},
      {"start at the end", WithLength(n, text), n + 4, ReadStatus::NotDocument},
      {"start far beyond", WithLength(n, text), INT64_C(1) << 40, ReadStatus::NotDocument},
      {"only the length", WithLength(n, ""), 0, ReadStatus::NotDocument},
      {"shorter than a length", std::vector<uint8_t>{1, 0, 0}, 0, ReadStatus::NotDocument},
      {"empty", {}, 0, ReadStatus::NotDocument},
  };
  // The end offset starts at -7 so that a Read which never writes it is noticed; it is checked
  // only for documents, where it must be 4 + n.
  for (auto& c : cases) {
    Content content;
    int64_t end = -7;
    // An empty chunk is passed as a null pointer with size 0.
    const auto* data = c.bytes.empty() ? nullptr : c.bytes.data();
    EXPECT_EQ(StateDocument::Read(data, c.bytes.size(), c.start, content, &end), c.status) << c.what;
    if (c.status == ReadStatus::Document) {
      EXPECT_EQ(end, 4 + n) << c.what;
    }
  }
  // A shorter declared length inside a longer chunk only reads the declared part.
  auto shortDecl = WithLength(n, text + "garbage");
  // The end is 4 + n rather than the chunk size, so the bytes behind the declared length are left
  // for the caller.
  Content c;
  int64_t end = 0;
  EXPECT_EQ(StateDocument::Read(shortDecl.data(), shortDecl.size(), 0, c, &end), ReadStatus::Document);
  EXPECT_EQ(end, 4 + n);
}

// Each cut keeps the declared length but drops bytes behind it. Cuts of 0 to 4 bytes keep at most
// the length field, with no brace, so they give NotDocument. From 5 bytes on, the brace is present
// but the length does not fit, so they give Corrupt.
TEST(StateDocument, DocumentCutAtAnyOffsetIsCorrupt) {
  std::vector<uint8_t> whole;
  StateDocument::Append(whole, StateDocument::BuildText(Defaults(), {}));
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Content c;
    const ReadStatus expected = cut <= 4 ? ReadStatus::NotDocument : ReadStatus::Corrupt;
    EXPECT_EQ(StateDocument::Read(whole.data(), static_cast<int64_t>(cut), 0, c, nullptr), expected) << cut;
    // A failed read leaves nothing in the Content's params.
    EXPECT_TRUE(c.params.empty()) << cut;
  }
}

// The length fits exactly in every case, so text that fails to parse is Corrupt even without a
// leading brace. The cases cover an unclosed array, trailing text, a comment and bytes that are
// not UTF-8.
TEST(StateDocument, IntactLengthWithTextThatIsNotJsonIsCorrupt) {
  for (const std::string text : {"{\"params\":[", "not json", "{} trailing", "// c\n{}", "\xff\xfe"}) {
    auto bytes = WithLength(static_cast<int32_t>(text.size()), text);
    Content c;
    EXPECT_EQ(StateDocument::Read(bytes.data(), bytes.size(), 0, c, nullptr), ReadStatus::Corrupt) << text;
  }
}

// Arrays and objects are counted outside strings only (escapes included), and a document is refused
// before it is parsed when it nests deeper than a state may or is longer than a state may be.
TEST(StateDocument, NestingAndSizeLimits) {
  // nested(k) puts k arrays inside the outer object, so the depth is k + 1. With k =
  // kMaxStateNesting - 1 the depth is exactly kMaxStateNesting, which is accepted, and one more
  // array is refused.
  auto nested = [](int arrays) {
    return R"({"x":)" + std::string(size_t(arrays), '[') + std::string(size_t(arrays), ']') + "}";
  };
  // The trailing blanks count toward the byte limit, so the length can be set exactly while the
  // text stays valid.
  auto padded = [](size_t length) {  // blanks behind the object are still JSON
    std::string text = R"({"version":"x"})";
    text.resize(length, ' ');
    return text;
  };
  const std::string deepInString = R"({"x":")" + std::string(100, '[') + R"("})";
  // The escaped quote does not end the string, so the hundred braces after it stay string content
  // and are not counted.
  const std::string deepBehindEscapedQuote = R"({"x":"\")" + std::string(100, '{') + R"("})";
  // Here the string holds one escaped backslash and ends at the next quote. The nesting after it
  // is counted, one level beyond the limit.
  const std::string deepBehindEscapedBackslash = R"({"x":"\\","y":)" + nested(fx::kMaxStateNesting) + "}";
  const struct {
    const char* what;
    std::string text;
    ReadStatus status;
  } cases[] = {
      {"as deep as a state may nest", nested(fx::kMaxStateNesting - 1), ReadStatus::Document},
      {"one level deeper", nested(fx::kMaxStateNesting), ReadStatus::Corrupt},
      {"30 thousand levels", nested(30000), ReadStatus::Corrupt},
      {"brackets inside a string", deepInString, ReadStatus::Document},
      {"brackets behind an escaped quote", deepBehindEscapedQuote, ReadStatus::Document},
      {"nesting behind an escaped backslash", deepBehindEscapedBackslash, ReadStatus::Corrupt},
      {"as long as a state may be", padded(size_t(fx::kMaxStateBytes)), ReadStatus::Document},
      {"one byte longer", padded(size_t(fx::kMaxStateBytes) + 1), ReadStatus::Corrupt},
  };
  for (const auto& c : cases) {
    const auto bytes = WithLength(static_cast<int32_t>(c.text.size()), c.text);
    Content content;
    EXPECT_EQ(StateDocument::Read(bytes.data(), bytes.size(), 0, content, nullptr), c.status) << c.what;
  }
}

// The NULs are dropped before parsing, yet the end offset still counts them and equals the whole
// chunk size.
TEST(StateDocument, TrailingNulsAreCutButCounted) {
  std::string text = R"({"learningState":{"mIsLearning":true}})";
  text.append(3, '\0');
  auto bytes = WithLength(static_cast<int32_t>(text.size()), text);
  Content c;
  int64_t end = 0;
  ASSERT_EQ(StateDocument::Read(bytes.data(), bytes.size(), 0, c, &end), ReadStatus::Document);
  EXPECT_EQ(end, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(*c.isLearning, true);
}

// Non-object entries, non-string names, non-number values and missing values drop their whole
// entry, leaving two params in their original order. A non-bool mIsLearning and a string input
// gain stay empty, and a numeric version does not fail the read.
TEST(StateDocument, WrongTypesAreSkippedLikeMissingEntries) {
  const std::string text =
      R"({"params":[3,{"name":5,"value":1},{"name":"Bypass","value":true},{"name":"EQ Amount"},)"
      R"({"name":"Compression Amount","value":75},{"name":"Output Gain","value":-3.5}],)"
      R"("learningState":{"mIsLearning":1,"mT1176InputGain":"2","mT4KBCPeak":0.5},"version":7})";
  auto bytes = WithLength(static_cast<int32_t>(text.size()), text);
  Content c;
  ASSERT_EQ(StateDocument::Read(bytes.data(), bytes.size(), 0, c, nullptr), ReadStatus::Document);
  ASSERT_EQ(c.params.size(), 2u);
  EXPECT_EQ(c.params[0].name, "Compression Amount");
  EXPECT_EQ(c.params[0].value, 75.0);
  EXPECT_EQ(c.params[1].value, -3.5);
  EXPECT_FALSE(c.isLearning.has_value());
  EXPECT_FALSE(c.inputGain.has_value());
  EXPECT_EQ(*c.peak, 0.5);

  // A top level that is not an object, or params that are not an array, still count as a document,
  // just one with no params.
  for (const std::string top : {"null", "[]", "\"text\"", "{\"params\":{}}"}) {
    auto b = WithLength(static_cast<int32_t>(top.size()), top);
    Content cc;
    EXPECT_EQ(StateDocument::Read(b.data(), b.size(), 0, cc, nullptr), ReadStatus::Document) << top;
    EXPECT_TRUE(cc.params.empty());
  }
}

}  // namespace
