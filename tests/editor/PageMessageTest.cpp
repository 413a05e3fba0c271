/*
 * Posts JSON page messages through a recording web view to the editor delegate and checks which
 * delegate hooks each message reaches. Each case pairs a message text with the ordered log the
 * TestDelegate records for it, and an empty log means the message was dropped. The cases cover
 * parameter values and gestures, arbitrary messages with base64 payloads, MIDI and keys, the ready
 * signal, and malformed or foreign input. They also cover the size limit and exceptions thrown
 * from hooks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDelegate.h"
#include "testing/RecordingWebView.h"

namespace fx {
namespace {

using testing::RecordingWebView;
using testing::TestDelegate;

struct Case {
  const char* message;
  std::vector<std::string> calls;  // hooks the message reaches, in order; empty: dropped
};

class PageMessages : public ::testing::Test {
 protected:
  // With five parameters, indices 0 to 4 are valid. Parameter 1 gets a 0..100 percentage so that a
  // normalised value can be read back as a real one.
  PageMessages() : d(5), web(RecordingWebView::Attach(d)) {
    d.GetParam(1)->ConfigurePercentage("Compression", 50.0, 0.0, 100.0);
  }
  void Run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      // Taking before posting throws away anything logged earlier, so the comparison sees only
      // this message's calls.
      d.Take();
      web.PostPageMessage(c.message);
      EXPECT_EQ(d.Take(), c.calls) << c.message;
    }
  }
  TestDelegate d;
  RecordingWebView& web;
};

TEST_F(PageMessages, ParameterValuesAndGestures) {
  // From these cases, paramIdx must be a number that lands in 0..4 after cutting toward zero, and
  // huge indices are refused instead of wrapped. value must be a number. BPCFUI and EPCFUI need
  // only a valid paramIdx.
  Run({
      {R"({"msg":"SPVFUI","paramIdx":1,"value":0.25})", {"set 1 0.250000"}},
      {R"({"msg":"SPVFUI","paramIdx":1.9,"value":1})", {"set 1 1.000000"}},  // a fraction is cut toward zero
      {R"({"msg":"SPVFUI","paramIdx":"1","value":0.25})", {}},
      {R"({"msg":"SPVFUI","paramIdx":1})", {}},
      {R"({"msg":"SPVFUI","paramIdx":1,"value":"0.25"})", {}},
      {R"({"msg":"SPVFUI","paramIdx":1,"value":null})", {}},
      {R"({"msg":"SPVFUI","paramIdx":99,"value":0.25})", {}},
      {R"({"msg":"SPVFUI","paramIdx":5,"value":0.25})", {}},
      {R"({"msg":"SPVFUI","paramIdx":-1,"value":0.25})", {}},
      {R"({"msg":"SPVFUI","paramIdx":4294967297,"value":0.25})", {}},  // not 1 after a 32-bit cut
      {R"({"msg":"SPVFUI","paramIdx":1e300,"value":0.25})", {}},
      {R"({"msg":"BPCFUI","paramIdx":2})", {"begin 2"}},
      {R"({"msg":"BPCFUI","paramIdx":5})", {}},
      {R"({"msg":"BPCFUI","paramIdx":-3})", {}},
      {R"({"msg":"BPCFUI"})", {}},
      {R"({"msg":"EPCFUI","paramIdx":4})", {"end 4"}},
      {R"({"msg":"EPCFUI","paramIdx":true})", {}},
      {R"({"msg":"EPCFUI","paramIdx":2147483648})", {}},
  });
  // The last accepted set was 1.0 on the 0..100 parameter, so it holds 100, and a set of 0.25 then
  // gives 25.
  EXPECT_DOUBLE_EQ(d.GetParam(1)->Value(), 100.0);
  d.Take();
  web.PostPageMessage(R"({"msg":"SPVFUI","paramIdx":1,"value":0.25})");
  EXPECT_DOUBLE_EQ(d.GetParam(1)->Value(), 25.0);
}

TEST_F(PageMessages, ArbitraryMessagesCarryTheirDecodedPayload) {
  // SAMFUI needs a numeric msgTag and ctrlTag and a string data. Empty or undecodable base64 still
  // reaches the hook, with size 0 and a null pointer, logged as <null>.
  Run({
      {R"({"msg":"SAMFUI","msgTag":102,"ctrlTag":-1,"data":"YQ=="})", {"arb 102 -1 1 a"}},
      {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2,"data":"YWJj"})", {"arb 5 2 3 abc"}},
      {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2,"data":"YWI="})", {"arb 5 2 2 ab"}},
      {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2,"data":"YWJj YWJj"})", {"arb 5 2 3 abc"}},  // stops at blank
      {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2,"data":""})", {"arb 5 2 0 <null>"}},
      {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2,"data":"!!"})", {"arb 5 2 0 <null>"}},
      {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2})", {}},
      {R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2,"data":7})", {}},
      {R"({"msg":"SAMFUI","ctrlTag":2,"data":"YQ=="})", {}},
      {R"({"msg":"SAMFUI","msgTag":5,"data":"YQ=="})", {}},
      {R"({"msg":"SAMFUI","msgTag":"5","ctrlTag":2,"data":"YQ=="})", {}},
  });
}

TEST_F(PageMessages, MidiAndKeys) {
  // MIDI fields are cut to their low eight bits instead of refused, so 400 gives 144, -1 gives 255
  // and 0.9 cuts to 0. Key messages need every field with the right type, and their text is cut to
  // four bytes as MakeKeyStroke does.
  Run({
      {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":127})", {"midi 0 144 60 127"}},
      {R"({"msg":"SMMFUI","statusByte":400,"dataByte1":-1,"dataByte2":0.9})", {"midi 0 144 255 0"}},
      {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60})", {}},
      {R"({"msg":"SMMFUI","statusByte":"144","dataByte1":60,"dataByte2":1})", {}},
      {R"({"msg":"SKPFUI","keyCode":100,"utf8":"4","S":false,"C":false,"A":false,"isUp":false})", {"down 52 '4'"}},
      {R"({"msg":"SKPFUI","keyCode":200,"utf8":"x","S":true,"C":true,"A":true,"isUp":true})",
       {"up 0 'x' S C A"}},
      {R"({"msg":"SKPFUI","keyCode":37,"utf8":"ArrowLeft","S":false,"C":false,"A":false,"isUp":false})",
       {"down 37 'Arro'"}},
      {R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":1,"C":false,"A":false,"isUp":false})", {}},
      {R"({"msg":"SKPFUI","keyCode":65,"utf8":65,"S":false,"C":false,"A":false,"isUp":false})", {}},
      {R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":false,"C":false,"A":false})", {}},
  });
}

TEST_F(PageMessages, ReadyAndEverythingElse) {
  // Only exact-case JSREADY reaches OnEditorOpened, and SSMFUI is not dispatched. The parser
  // refuses arrays, bare values, trailing text, comments and invalid UTF-8.
  Run({
      {R"({"msg":"JSREADY"})", {"opened"}},
      {R"({"msg":"SSMFUI","data":"YQ=="})", {}},
      {R"({"msg":"spvfui","paramIdx":1,"value":0.5})", {}},
      {R"({"msg":7})", {}},
      {R"({"paramIdx":1,"value":0.5})", {}},
      {"null", {}},
      {"", {}},
      {"not json", {}},
      {R"([{"msg":"JSREADY"}])", {}},
      {R"("kp32")", {}},
      {"42", {}},
      {R"({"msg":"JSREADY"} trailing)", {}},
      {R"({"msg":"BPCFUI", /* comment */ "paramIdx":1})", {}},
      {"{\"msg\":\"BPCFUI\",\"paramIdx\":1,\"x\":\"\xFF\"}", {}},  // invalid UTF-8 does not parse
  });
  EXPECT_TRUE(d.mContentLoaded);
  d.Take();
  // A null message pointer reaches no hook.
  d.OnPageMessage(nullptr);
  EXPECT_TRUE(d.Take().empty());
}

TEST_F(PageMessages, MessagesOverOneMebibyteAreDroppedUnread) {
  const size_t limit = WebViewEditorDelegate::kMaxPageMessageBytes;
  const std::string head = R"({"msg":"SAMFUI","msgTag":5,"ctrlTag":2,"data":"YWJj","pad":")";
  // sized builds a valid SAMFUI of exactly total bytes by padding an extra string field: the head,
  // then total - head - 2 filler characters, then the two closing characters.
  auto sized = [&](size_t total) { return head + std::string(total - head.size() - 2, 'x') + "\"}"; };
  d.Take();
  // A message of exactly kMaxPageMessageBytes is still handled, while one byte more, or forty
  // times the limit, is dropped without parsing.
  web.PostPageMessage(sized(limit).c_str());
  EXPECT_EQ(d.Take(), (std::vector<std::string>{"arb 5 2 3 abc"}));
  web.PostPageMessage(sized(limit + 1).c_str());
  EXPECT_TRUE(d.Take().empty());
  web.PostPageMessage(sized(40 * limit).c_str());
  EXPECT_TRUE(d.Take().empty());
}

TEST_F(PageMessages, NothingThrowsOutOfTheCallback) {
  // With throwFromHooks set, each hook logs and then throws. The three logs show that every hook
  // ran, while the dispatcher kept the exceptions from reaching the caller.
  d.throwFromHooks = true;
  EXPECT_NO_THROW(web.PostPageMessage(R"({"msg":"BPCFUI","paramIdx":1})"));
  EXPECT_NO_THROW(web.PostPageMessage(R"({"msg":"JSREADY"})"));
  EXPECT_NO_THROW(web.FireContentLoaded());
  EXPECT_EQ(d.Take().size(), 3u);
}

}  // namespace
}  // namespace fx
