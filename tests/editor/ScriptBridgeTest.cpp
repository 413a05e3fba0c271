/*
 * Tests the delegate-to-page direction of the editor bridge. It covers the script texts sent for
 * parameter, control, MIDI and arbitrary messages, with their base64 sizes and the script length
 * limit. It also covers the parameter list sent on page load, independence from the decimal
 * locale, and how opening, resizing, closing and page setup work with the web view. A
 * RecordingWebView attached to a TestDelegate captures each evaluated script, opening and bounds
 * change, while the delegate logs the hooks it reaches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base64.h"
#include "CommaLocale.h"
#include "TestDelegate.h"
#include "testing/RecordingWebView.h"

namespace fx {
namespace {

using testing::RecordingWebView;
using testing::TestDelegate;

std::string Base64Of(const std::string& bytes) {
  std::string out(size_t(Base64EncodedSize(int32_t(bytes.size()))), '\0');
  EncodeBase64(bytes.data(), out.data(), int32_t(bytes.size()));
  // Base64EncodedSize leaves room for a terminating NUL, so the string is cut back to the text
  // length to give the bare base64 text.
  out.resize(std::strlen(out.c_str()));
  return out;
}

class ScriptBridge : public ::testing::Test {
 protected:
  // The five parameters are an enum, two 0..100 percentages, a bool and a gain on -60..12, and the
  // list and value checks below rely on these kinds and ranges.
  ScriptBridge() : d(5), web(RecordingWebView::Attach(d)) {
    d.mEditorWidth = 800;
    d.mEditorHeight = 600;
    d.GetParam(0)->ConfigureEnum("Compression Type", 0, 2, "", 0, "", "FAT", "GLUE");
    d.GetParam(1)->ConfigurePercentage("Compression", 50.0, 0.0, 100.0);
    d.GetParam(2)->ConfigurePercentage("Equalisation", 50.0, 0.0, 100.0);
    d.GetParam(3)->ConfigureBool("Bypass", false, "", 0, "", "off", "on");
    d.GetParam(4)->ConfigureGain("Output Gain", 0.0, -60.0, 12.0, 0.1);
  }
  TestDelegate d;
  RecordingWebView& web;
};

TEST_F(ScriptBridge, SenderTexts) {
  d.PostParamValueToUI(3, 1.0, true);
  d.PostParamValueToUI(1, 0.5, true);
  d.PostParamValueToUI(4, -24.0, false);  // not normalised yet: mapped onto -60..12 first
  d.PostParamValueToUI(1, 240.0, false);  // clamped to the range
  d.PostControlValueToUI(-2, 0.25);
  d.PostMidiToUI(MidiMessage{0, 0x90, 60, 127});
  // The size argument counts the encoded buffer with its NUL, so 5 bytes give 4 * 2 + 1 = 9.
  d.PostControlMessageToUI(3, 7, 5, "hello");
  // A null payload of size 0 still sends a call, with size 1 (the NUL alone) and an empty string.
  d.PostArbitraryMessageToUI(-900, 0, nullptr);
  // For the gain, (-24 + 60) / (12 + 60) = 36 / 72 = 0.5. For the percentage, 240 is clamped to
  // 100, which sends 1.0.
  const std::vector<std::string> expected = {
      "SPVFD(3, 1.000000)",        "SPVFD(1, 0.500000)", "SPVFD(4, 0.500000)",
      "SPVFD(1, 1.000000)",        "SCVFD(-2, 0.250000)", "SMMFD(144, 60, 127)",
      "SCMFD(3, 7, 9, \"aGVsbG8=\")", "SAMFD(-900, 1, \"\")",
  };
  EXPECT_EQ(web.scripts, expected);
}

TEST_F(ScriptBridge, Base64SizesOfSAMFD) {
  // The size argument is the base64 buffer with its NUL: 4 * floor((n + 2) / 3) + 1.
  const struct {
    int bytes;
    long long size;
    size_t chars;
  } cases[] = {{0, 1, 0}, {1, 5, 4}, {2, 5, 4}, {3, 5, 4}, {4, 9, 8}, {5, 9, 8}, {14, 21, 20}, {300, 401, 400}};
  for (const auto& c : cases) {
    web.ClearRecords();
    std::string payload(size_t(c.bytes), '\0');
    // i * 37 + 11 spreads the payload over many byte values, so the round trip checks binary data
    // and not just text.
    for (int i = 0; i < c.bytes; ++i) payload[size_t(i)] = char(i * 37 + 11);
    d.PostArbitraryMessageToUI(-900, c.bytes, payload.data());
    ASSERT_EQ(web.scripts.size(), 1u);
    int tag = 0;
    long long size = 0;
    std::string decoded;
    ASSERT_TRUE(RecordingWebView::ParseSAMFD(web.scripts[0], tag, size, decoded)) << web.scripts[0];
    EXPECT_EQ(tag, -900);
    EXPECT_EQ(size, c.size) << c.bytes;
    // The length is the fixed part, plus the digits of the size, plus the base64 characters, which
    // shows nothing else is written into the call.
    EXPECT_EQ(web.scripts[0].size(), std::strlen("SAMFD(-900, , \"\")") + std::to_string(c.size).size() + c.chars);
    EXPECT_EQ(decoded, payload);
  }
}

TEST_F(ScriptBridge, LongCallsAreCutAtTheScriptLimit) {
  // Three megabytes of payload: the text is cut at exactly the limit, and what remains is the start of the
  // full call.
  const int n = 3 * 1024 * 1024;
  std::string payload(size_t(n), '\0');
  for (int i = 0; i < n; ++i) payload[size_t(i)] = char(i * 7);
  d.PostArbitraryMessageToUI(102, n, payload.data());
  ASSERT_EQ(web.scripts.size(), 1u);
  const std::string& s = web.scripts[0];
  // The whole call would be over four million characters, so a text exactly mMaxScriptLength long
  // shows it was cut, not dropped or sent whole.
  ASSERT_EQ(s.size(), size_t(d.mMaxScriptLength));
  // The size argument still describes the whole payload: (3145728 + 2) / 3 = 1048576 groups, so 4
  // * 1048576 + 1 = 4194305.
  const std::string head = "SAMFD(102, " + std::to_string(4LL * ((n + 2) / 3) + 1) + ", \"";
  ASSERT_EQ(s.compare(0, head.size(), head), 0);
  // 3000 bytes are a multiple of three and encode to 4000 characters with no padding, so they must
  // match the start of the full encoding.
  const std::string encodedStart = Base64Of(payload.substr(0, 3 * 1000));
  EXPECT_EQ(s.compare(head.size(), encodedStart.size(), encodedStart), 0);

  // A call that just fits stays whole; one character more is cut.
  web.ClearRecords();
  d.mMaxScriptLength = int32_t(std::strlen("SAMFD(1, 9, \"aGVsbG8=\")"));
  d.PostArbitraryMessageToUI(1, 5, "hello");
  // One below the exact length drops only the closing parenthesis, and the shorter SPVFD that
  // follows is sent whole.
  d.mMaxScriptLength -= 1;
  d.PostArbitraryMessageToUI(1, 5, "hello");
  d.PostParamValueToUI(2, 0.5, true);
  EXPECT_EQ(web.scripts, (std::vector<std::string>{"SAMFD(1, 9, \"aGVsbG8=\")", "SAMFD(1, 9, \"aGVsbG8=\"",
                                                    "SPVFD(2, 0.500000)"}));
}

TEST_F(ScriptBridge, PageLoadedSendsTheParameterListThenTheValues) {
  web.FireContentLoaded();
  EXPECT_TRUE(d.mContentLoaded);
  // The page load sends one parameter list followed by one SPVFD per parameter in index order.
  ASSERT_EQ(web.scripts.size(), 6u);
  const auto lists = web.ArbitraryMessages(-1);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(web.scripts[0].compare(0, 10, "SAMFD(-1, "), 0);
  const auto list = nlohmann::json::parse(lists[0]);
  EXPECT_EQ(list["id"], "params");
  ASSERT_EQ(list["params"].size(), 5u);
  // The library writes keys sorted and numbers in its own form.
  EXPECT_EQ(list["params"][4].dump(),
            "{\"default\":0.0,\"displayType\":0,\"id\":4,\"label\":\"dB\",\"max\":12.0,\"min\":-60.0,"
            "\"name\":\"Output Gain\",\"rate\":\"control\",\"step\":0.1,\"type\":\"float\"}");
  EXPECT_EQ(list["params"][0]["type"], "enum");
  EXPECT_EQ(list["params"][3]["label"], "");
  // The values are sent normalised, so a gain of 0 on -60..12 gives 60 / 72 = 0.833333 and the
  // percentages' default of 50 gives 0.5.
  EXPECT_EQ(std::vector<std::string>(web.scripts.begin() + 1, web.scripts.end()),
            (std::vector<std::string>{"SPVFD(0, 0.000000)", "SPVFD(1, 0.500000)", "SPVFD(2, 0.500000)",
                                      "SPVFD(3, 0.000000)", "SPVFD(4, 0.833333)"}));
  // Page load also reaches OnEditorOpened, logged as opened.
  EXPECT_EQ(d.Take(), (std::vector<std::string>{"opened"}));
}

TEST_F(ScriptBridge, ParameterListIsValidJsonWhateverTheNamesHold) {
  TestDelegate odd(3);
  auto& view = RecordingWebView::Attach(odd);
  // Quotes, a backslash, a closing script tag and control characters must all arrive escaped, so
  // the parsed name equals the raw one.
  odd.GetParam(0)->ConfigureGain("Say \"hi\" \\ </script>\t\n", 0.0, -1.0, 1.0, 0.5);
  // 30 ASCII characters and a euro sign: the 31-byte field cuts the sign in half.
  odd.GetParam(1)->ConfigureDouble("abcdefghijklmnopqrstuvwxyzABCD\xE2\x82\xAC", 0.0, 0.0, 1.0, 0.01);
  odd.GetParam(2)->ConfigureBool("\xC3\xA9t\xC3\xA9", true, "", 0, "", "", "");
  view.FireContentLoaded();
  const auto lists = view.ArbitraryMessages(-1);
  ASSERT_EQ(lists.size(), 1u);
  // The non-throwing parse marks bad JSON as discarded, so invalid output fails the assertion with
  // the text shown instead of throwing.
  const auto list = nlohmann::json::parse(lists[0], nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << lists[0];
  ASSERT_EQ(list["params"].size(), 3u);
  EXPECT_EQ(list["params"][0]["name"], "Say \"hi\" \\ </script>\t\n");
  EXPECT_EQ(list["params"][0]["step"], 0.5);
  // Parameter 1's name is cut mid-character, and the list must stay valid anyway, so only its id
  // and step are checked.
  EXPECT_EQ(list["params"][1]["id"], 1);
  EXPECT_EQ(list["params"][1]["step"], 0.01);
  EXPECT_EQ(list["params"][2]["name"], "\xC3\xA9t\xC3\xA9");
}

TEST_F(ScriptBridge, TextsDoNotFollowADecimalCommaLocale) {
  testing::ScopedCommaLocale comma;
  // Without a decimal-comma locale installed, the test would show nothing, so it skips.
  if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale on this system";
  d.PostParamValueToUI(3, 0.5, true);
  d.PostControlValueToUI(1, -2.25);
  web.FireContentLoaded();
  ASSERT_GE(web.scripts.size(), 3u);
  // Numbers are still written with a point, both in the script texts and in the JSON list.
  EXPECT_EQ(web.scripts[0], "SPVFD(3, 0.500000)");
  EXPECT_EQ(web.scripts[1], "SCVFD(1, -2.250000)");
  const auto lists = web.ArbitraryMessages(-1);
  ASSERT_EQ(lists.size(), 1u);
  const auto list = nlohmann::json::parse(lists[0], nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << lists[0];
  EXPECT_EQ(list["params"][4]["step"], 0.1);
  EXPECT_EQ(list["params"][4]["min"], -60.0);
  EXPECT_EQ(web.scripts.back(), "SPVFD(4, 0.833333)");
}

TEST_F(ScriptBridge, SendJSONFromDelegateSendsCompactTextWithTagMinusOne) {
  nlohmann::json value = {{"b", 1}, {"a", "\xC3\xA9"}, {"bad", std::string("x\xFF")}};
  d.SendJSONFromDelegate(value);  // invalid UTF-8 is replaced, never thrown
  const auto sent = web.ArbitraryMessages(-1);
  ASSERT_EQ(sent.size(), 1u);
  // nlohmann::json sorts object keys, so "a" comes before "b", and the invalid byte comes out as
  // the replacement character.
  EXPECT_EQ(sent[0], "{\"a\":\"\xC3\xA9\",\"b\":1,\"bad\":\"x\xEF\xBF\xBD\"}");
}

TEST_F(ScriptBridge, OpeningOnAScaledDisplayScalesOnce) {
  d.windowScale = 1.5f;
  void* parent = reinterpret_cast<void*>(uintptr_t(0x1234));
  EXPECT_EQ(d.OpenEditor(parent), web.openResult);
  // At scale 1.5, the stored 800x600 is requested once as 1200x900 with a platform resize, and the
  // view opens at that size with scale 1.
  EXPECT_EQ(d.Take(), (std::vector<std::string>{"size 1200x900 resize"}));
  ASSERT_EQ(web.opens.size(), 1u);
  EXPECT_EQ(web.opens[0].parent, parent);
  EXPECT_FLOAT_EQ(web.opens[0].rect.w, 1200.0f);
  EXPECT_FLOAT_EQ(web.opens[0].rect.h, 900.0f);
  EXPECT_FLOAT_EQ(web.opens[0].rect.scale, 1.0f);

  d.CloseEditor();
  EXPECT_FALSE(web.isOpen);
  EXPECT_EQ(d.Take(), (std::vector<std::string>{"closed"}));

  // The stored size is in window pixels now: the second opening neither asks again nor scales again.
  d.OpenEditor(parent);
  // TestDelegate stored 1200x900 on the first request, so this opening needs no new one.
  EXPECT_TRUE(d.Take().empty());
  ASSERT_EQ(web.opens.size(), 2u);
  EXPECT_FLOAT_EQ(web.opens[1].rect.w, 1200.0f);
  EXPECT_FLOAT_EQ(web.opens[1].rect.h, 900.0f);

  // A size the page asks for is scaled; one the host sets is taken as it is.
  EXPECT_TRUE(d.SetScaledEditorSize(900, 700));
  d.HostWindowResized(1000, 800);
  // 900x700 times 1.5 gives 1350x1050 with a platform resize, while the host's 1000x800 is taken
  // unscaled and without one.
  EXPECT_EQ(d.Take(), (std::vector<std::string>{"size 1350x1050 resize", "size 1000x800"}));
  // The page's numbers are outside input: a product beyond 32 bits saturates.
  d.SetScaledEditorSize(2000000000, -2000000000);
  // 2e9 * 1.5 exceeds INT_MAX and -2e9 * 1.5 is below INT_MIN, so each side clamps to its bound.
  EXPECT_EQ(d.Take(), (std::vector<std::string>{"size 2147483647x-2147483648 resize"}));
  // The view's bounds change once for each of the three size requests made after opening.
  ASSERT_EQ(web.bounds.size(), 3u);
  EXPECT_FLOAT_EQ(web.bounds[0].w, 1350.0f);
  EXPECT_FLOAT_EQ(web.bounds[1].h, 800.0f);
}

TEST_F(ScriptBridge, CloseDisposesTheViewBeforeTellingThePlugin) {
  struct Probe : TestDelegate {
    using TestDelegate::TestDelegate;
    RecordingWebView* view = nullptr;
    // Starting true means a close that never calls OnEditorClosed also fails the check.
    bool openWhenClosed = true;
    void OnEditorClosed() override { openWhenClosed = view->isOpen; }
  } probe(1);
  probe.view = &RecordingWebView::Attach(probe);
  probe.OpenEditor(nullptr);
  probe.CloseEditor();
  EXPECT_FALSE(probe.openWhenClosed);
}

TEST_F(ScriptBridge, CreatedRunsThePageSetupAndSwallowsItsFailures) {
  int runs = 0;
  // Firing creation before any page setup is installed must do nothing.
  web.FireCreated();  // nothing installed yet
  d.mPageSetupFunction = [&] { ++runs; };
  web.createOnOpen = true;
  d.OpenEditor(nullptr);
  EXPECT_EQ(runs, 1);
  // A throwing setup still runs, and FireCreated keeps its exception from the caller.
  d.mPageSetupFunction = [&] {
    ++runs;
    throw std::runtime_error("no page");
  };
  EXPECT_NO_THROW(web.FireCreated());
  EXPECT_EQ(runs, 2);
}

TEST_F(ScriptBridge, KeyHooks) {
  // These calls go to the base class directly, skipping the logging override: key 32 is claimed on
  // press, 65 is not, and a release of 65 is claimed.
  EXPECT_TRUE(d.WebViewEditorDelegate::OnKeyPressed(MakeKeyStroke(32, " ", false, false, false)));
  EXPECT_FALSE(d.WebViewEditorDelegate::OnKeyPressed(MakeKeyStroke(65, "a", false, false, false)));
  EXPECT_TRUE(d.WebViewEditorDelegate::OnKeyReleased(MakeKeyStroke(65, "a", false, false, false)));
}

}  // namespace
}  // namespace fx
