// The plug-in's VST 3 module and its component state as hosts use it: damaged states are refused with
// nothing changed, and state and parameter calls from one thread run safely beside process on another.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <vst3/MemoryStream.h>
#include <vst3host/HostObjects.h>
#include <vst3host/Plugin.h>

#include "../../framework/StateLimits.h"
#include "FakeStream.h"

using namespace vst3host;

namespace {

std::string BundlePath() {
  const char* p = std::getenv("TP_TARNEL_BUNDLE");
  return p ? p : "TarnelPelvane.vst3";
}

class TarnelState : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = Module::Load(BundlePath(), &error);
    ASSERT_TRUE(module) << error;
  }
  std::unique_ptr<Plugin> Make() {
    std::string error;
    auto p = Plugin::Create(*module, nullptr, &error, "TarnelHost");
    EXPECT_TRUE(p) << error;
    if (p) {
      EXPECT_EQ(p->Initialize(), vst3::kResultOk);
    }
    return p;
  }
  // The normalised values of the plug-in's five parameters and the host bypass, as the host sees them.
  static std::vector<double> Values(Plugin& p) {
    std::vector<double> v;
    for (vst3::ParamID id : {0u, 1u, 2u, 3u, 4u, 0x10000u}) v.push_back(p.Controller()->getParamNormalized(id));
    return v;
  }
  vst3::tresult SetState(Plugin& p, const std::vector<vst3::uint8>& bytes) {
    auto stream = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(bytes));
    return p.Component()->setState(stream.Get());
  }
  std::unique_ptr<Module> module;
};

TEST_F(TarnelState, DamagedDocumentsAreRefusedAndChangeNothing) {
  // Settings that differ from the defaults and from what JSON read as plain doubles gives.
  auto a = Make();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->SetParamNormalized(4, 40.0 / 72.0), vst3::kResultOk);  // -20 dB
  ASSERT_EQ(a->SetParamNormalized(1, 0.3), vst3::kResultOk);
  ASSERT_EQ(a->SetParamNormalized(2, 0.25), vst3::kResultOk);
  std::vector<vst3::uint8> state;
  ASSERT_TRUE(a->GetState(state));
  int32_t L = 0;
  std::memcpy(&L, state.data(), 4);
  ASSERT_EQ(state.size(), static_cast<size_t>(L) + 8);  // length, document, bypass flag

  auto b = Make();
  ASSERT_TRUE(b);
  ASSERT_EQ(b->SetParamNormalized(4, 0.5), vst3::kResultOk);
  const std::vector<double> before = Values(*b);
  std::vector<vst3::uint8> untouched;
  ASSERT_TRUE(b->GetState(untouched));

  // Cut anywhere inside the document.
  for (size_t cut = 5; cut < static_cast<size_t>(L) + 4; ++cut) {
    const std::vector<vst3::uint8> part(state.begin(), state.begin() + static_cast<long>(cut));
    ASSERT_EQ(SetState(*b, part), vst3::kResultFalse) << "cut at " << cut;
    ASSERT_EQ(Values(*b), before) << "cut at " << cut;
  }
  // The length prefix claims what is not there.
  for (const int64_t length : {int64_t{0}, int64_t{-1}, int64_t{L} + 5, 2 * int64_t{L}, int64_t{INT_MAX},
                               int64_t{INT_MIN}}) {
    std::vector<vst3::uint8> bad = state;
    const int32_t n = static_cast<int32_t>(length);
    std::memcpy(bad.data(), &n, 4);
    EXPECT_EQ(SetState(*b, bad), vst3::kResultFalse) << length;
    EXPECT_EQ(Values(*b), before) << length;
  }
  std::vector<vst3::uint8> after;
  ASSERT_TRUE(b->GetState(after));
  EXPECT_EQ(after, untouched);
  // And the intact state is taken.
  EXPECT_EQ(SetState(*b, state), vst3::kResultOk);
  EXPECT_NEAR(b->Controller()->getParamNormalized(4), 40.0 / 72.0, 1e-9);
}

// Refused states while the host bypass is on, the processor bypassed and learning has measured something:
// documents cut anywhere, bypass fields cut short, streams that fail, count backwards or end early.
TEST_F(TarnelState, ARefusedStateChangesNothingWhileBypassed) {
  auto a = Make();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->SetParamNormalized(2, 0.25), vst3::kResultOk);
  std::vector<vst3::uint8> state;
  ASSERT_TRUE(a->GetState(state));
  int32_t L = 0;
  std::memcpy(&L, state.data(), 4);
  ASSERT_EQ(state.size(), static_cast<size_t>(L) + 8);

  auto b = Make();
  ASSERT_TRUE(b);
  ASSERT_EQ(b->SetBusArrangement(2, 2), vst3::kResultOk);
  ASSERT_EQ(b->Setup(48000.0, 256, vst3::kSample32), vst3::kResultOk);
  ASSERT_EQ(b->SetActive(true), vst3::kResultOk);
  ASSERT_EQ(b->SetParamNormalized(1, 0.8), vst3::kResultOk);
  std::vector<std::vector<float>> in(2, std::vector<float>(24000)), out(2);
  uint32_t seed = 7;
  for (auto& ch : in)
    for (float& v : ch) {
      seed = seed * 1664525u + 1013904223u;
      v = 0.4f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
  // The host bypass reaches the controller and, through the process call, the audio side.
  ASSERT_EQ(b->SetParamNormalized(0x10000, 1.0), vst3::kResultOk);
  ASSERT_TRUE(b->Render(in, out, 256, {{0x10000, 0, 1.0}}));
  const std::vector<double> values = Values(*b);
  std::vector<vst3::uint8> untouched;
  ASSERT_TRUE(b->GetState(untouched));
  ASSERT_EQ(untouched[untouched.size() - 4], 1) << "the processor is bypassed";

  // The state cut short, then the stream ends the way a broken host's does.
  using Trouble = FakeStream::Trouble;
  struct Case {
    size_t cut;
    Trouble ending;
  };
  std::vector<Case> cases;
  for (const size_t cut : {size_t{0}, size_t{3}, size_t{10}, static_cast<size_t>(L) / 2, static_cast<size_t>(L) + 3,
                           static_cast<size_t>(L) + 5, static_cast<size_t>(L) + 6, static_cast<size_t>(L) + 7})
    for (const auto ending : {Trouble::kEnd, Trouble::kReadFails, Trouble::kNegativeCount})
      cases.push_back({cut, ending});
  cases.push_back({static_cast<size_t>(L) + 4, Trouble::kReadFails});  // failed where the bypass field begins
  for (const Case& c : cases) {
    auto stream = vst3::Ptr<FakeStream>::Adopt(
        new FakeStream(std::vector<vst3::uint8>(state.begin(), state.begin() + static_cast<long>(c.cut)), c.ending));
    const int ending = static_cast<int>(c.ending);
    EXPECT_EQ(b->Component()->setState(stream.Get()), vst3::kResultFalse) << c.cut << " " << ending;
    EXPECT_EQ(Values(*b), values) << c.cut << " " << ending;
    std::vector<vst3::uint8> after;
    ASSERT_TRUE(b->GetState(after));
    EXPECT_EQ(after, untouched) << c.cut << " " << ending;
  }

  // A state that ends where the bypass field would begin is taken with the bypass off; the whole one as it is.
  EXPECT_EQ(SetState(*b, std::vector<vst3::uint8>(state.begin(), state.end() - 4)), vst3::kResultOk);
  EXPECT_EQ(b->Controller()->getParamNormalized(0x10000), 0.0);
  std::vector<vst3::uint8> now;
  ASSERT_TRUE(b->GetState(now));
  EXPECT_EQ(now, state);
  state[static_cast<size_t>(L) + 4] = 1;
  EXPECT_EQ(SetState(*b, state), vst3::kResultOk);
  EXPECT_EQ(b->Controller()->getParamNormalized(0x10000), 1.0);
  EXPECT_NEAR(b->Controller()->getParamNormalized(2), 0.25, 1e-9);
  EXPECT_EQ(b->SetActive(false), vst3::kResultOk);
}

// A state document with an extra key: the text padded with blanks so the whole stream (length, text,
// bypass field) has the given size, then the bypass field.
std::vector<vst3::uint8> DocumentState(const std::string& extra, size_t streamSize, int32_t bypass) {
  std::string text = R"({"params":[{"name":"Output Gain","value":6.0}],"x":)" + extra + "}";
  if (text.size() + 8 < streamSize) text.resize(streamSize - 8, ' ');
  std::vector<vst3::uint8> bytes(4 + text.size() + 4);
  const int32_t n = static_cast<int32_t>(text.size());
  std::memcpy(bytes.data(), &n, 4);
  std::memcpy(bytes.data() + 4, text.data(), text.size());
  std::memcpy(bytes.data() + 4 + text.size(), &bypass, 4);
  return bytes;
}

std::vector<vst3::uint8> PlainState(const std::vector<double>& values, int32_t bypass) {
  std::vector<vst3::uint8> bytes(values.size() * 8 + 4);
  std::memcpy(bytes.data(), values.data(), values.size() * 8);
  std::memcpy(bytes.data() + values.size() * 8, &bypass, 4);
  return bytes;
}

std::string Arrays(int n) {
  return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
}

// States no writer could have written: plain values that are not finite or lie outside their parameter's
// range, a bypass field other than 0 or 1, documents nested deeper or larger than a state may be. Each is
// refused and changes nothing the host sees; the ends of the ranges and the limits themselves are taken.
TEST_F(TarnelState, StatesNoWriterWroteAreRefused) {
  const size_t cap = static_cast<size_t>(fx::kMaxStateBytes);
  const std::vector<double> lows = {0.0, 0.0, 0.0, 0.0, -60.0}, highs = {1.0, 100.0, 200.0, 1.0, 12.0};
  // What the host sees afterwards: nothing changed, the given values (the bypass last), or only the gain at
  // +6 dB (a document that names only the gain).
  enum Outcome { kRefused, kValues, kGainOnly };
  const struct {
    const char* what;
    std::vector<vst3::uint8> state;
    Outcome outcome;
    std::vector<double> values;
  } cases[] = {
      {"44 bytes of 'A'", std::vector<vst3::uint8>(44, 'A'), kRefused, {}},
      {"40 bytes of 0xFF", std::vector<vst3::uint8>(40, 0xFF), kRefused, {}},
      {"gain one step above its range", PlainState({1.0, 50.0, 100.0, 0.0, std::nextafter(12.0, 13.0)}, 0), kRefused, {}},
      {"amount below its range", PlainState({1.0, -1e-300, 100.0, 0.0, 0.0}, 0), kRefused, {}},
      {"bypass field 2", PlainState(lows, 2), kRefused, {}},
      {"bypass field -1", PlainState(lows, -1), kRefused, {}},
      {"lowest values", PlainState(lows, 0), kValues, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      {"highest values, bypassed", PlainState(highs, 1), kValues, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
      {"nested as deep as a state may", DocumentState(Arrays(fx::kMaxStateNesting - 1), 0, 0), kGainOnly, {}},
      {"nested one level deeper", DocumentState(Arrays(fx::kMaxStateNesting), 0, 0), kRefused, {}},
      {"as large as a state may be", DocumentState("0", cap, 0), kGainOnly, {}},
      {"one byte larger", DocumentState("0", cap + 1, 0), kRefused, {}},
  };
  for (const auto& c : cases) {
    auto p = Make();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->SetParamNormalized(1, 0.3), vst3::kResultOk);
    ASSERT_EQ(p->SetParamNormalized(4, 0.5), vst3::kResultOk);
    const std::vector<double> before = Values(*p);
    std::vector<vst3::uint8> untouched;
    ASSERT_TRUE(p->GetState(untouched));
    EXPECT_EQ(SetState(*p, c.state), c.outcome == kRefused ? vst3::kResultFalse : vst3::kResultOk) << c.what;
    std::vector<double> want = c.values;
    if (c.outcome != kValues) want = before;
    if (c.outcome == kGainOnly) want[4] = 66.0 / 72.0;
    const std::vector<double> now = Values(*p);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(now[i], want[i], 1e-9) << c.what << ", value " << i;
    if (c.outcome == kRefused) {
      std::vector<vst3::uint8> after;
      ASSERT_TRUE(p->GetState(after));
      EXPECT_EQ(after, untouched) << c.what;
    }
  }
}

// A host stream without end: a document head, then "[" for as long as it is read. The plug-in reads no
// more than one byte beyond what a state may hold before refusing it.
TEST_F(TarnelState, AnEndlessStreamIsReadOnlyUpToTheCap) {
  auto p = Make();
  ASSERT_TRUE(p);
  const std::vector<double> before = Values(*p);
  static const std::string head = std::string("\xff\xff\xff\x03", 4) + R"({"x":)";
  auto stream = vst3::Ptr<FakeStream>::Adopt(new FakeStream(
      [](int64_t at) { return static_cast<vst3::uint8>(at < int64_t(head.size()) ? head[size_t(at)] : '['); },
      FakeStream::kEndless, FakeStream::Trouble::kEnd, FakeStream::kEndless));
  EXPECT_EQ(p->Component()->setState(stream.Get()), vst3::kResultFalse);
  EXPECT_LE(stream->furthest, int64_t{fx::kMaxStateBytes} + 1);
  EXPECT_EQ(Values(*p), before);
}

// A host's stream holding its own bytes, then the plug-in's state from where the stream stands when the
// host hands it over, then as many further bytes of the host's as asked for. It ends endsAt bytes into the
// state, or fails every read from failsAt bytes into it on (each when not negative). It reads the state
// where it stands: the caller keeps it while the stream is used.
constexpr vst3::int64 kStateStart = 16;
vst3::Ptr<FakeStream> HostStream(const std::vector<vst3::uint8>& state, int64_t behind, int64_t endsAt,
                                 int64_t failsAt) {
  const int64_t stateSize = static_cast<int64_t>(state.size());
  const int64_t size = endsAt >= 0 ? kStateStart + endsAt : kStateStart + stateSize + behind;
  return vst3::Ptr<FakeStream>::Adopt(new FakeStream(
      [&state, stateSize](int64_t at) {
        const int64_t inState = at - kStateStart;
        if (inState >= 0 && inState < stateSize) return state[size_t(inState)];
        return static_cast<vst3::uint8>(at * 7 + 1);  // the host's own bytes
      },
      size, failsAt >= 0 ? FakeStream::Trouble::kReadFails : FakeStream::Trouble::kEnd,
      failsAt >= 0 ? kStateStart + failsAt : size));
}

// The saved state's document padded with blanks so the whole state (length, text, bypass field) has the
// given size; it reads as the saved state.
std::vector<vst3::uint8> Padded(const std::vector<vst3::uint8>& state, size_t size) {
  std::vector<vst3::uint8> bytes(state.begin(), state.end() - 4);
  bytes.resize(size - 4, ' ');
  const int32_t n = static_cast<int32_t>(size - 8);
  std::memcpy(bytes.data(), &n, 4);
  bytes.insert(bytes.end(), state.end() - 4, state.end());
  return bytes;
}

// The cap bounds the plug-in's own state, not the host's stream: a state is taken whatever the host keeps
// behind it, nothing behind it is read, and the stream is left right after it. A stream that ends or fails
// inside the state, and a state larger than the cap, are refused with nothing changed.
TEST_F(TarnelState, AStateIsReadWhateverTheHostKeepsBehindIt) {
  const int64_t cap = fx::kMaxStateBytes, MiB = 1 << 20;
  auto a = Make();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->SetParamNormalized(1, 0.3), vst3::kResultOk);
  ASSERT_EQ(a->SetParamNormalized(4, 40.0 / 72.0), vst3::kResultOk);
  std::vector<vst3::uint8> saved;
  ASSERT_TRUE(a->GetState(saved));
  std::vector<double> savedValues = Values(*a);
  saved[saved.size() - 4] = 1;  // saved while bypassed
  savedValues.back() = 1.0;
  const int64_t size = static_cast<int64_t>(saved.size());
  const std::vector<vst3::uint8> atCap = Padded(saved, size_t(cap)), pastCap = Padded(saved, size_t(cap) + 1);
  const std::vector<vst3::uint8> longDocument = Padded(saved, size_t(cap) + 9);  // its length alone passes the cap

  const struct {
    const char* what;
    const std::vector<vst3::uint8>& state;
    int64_t behind, endsAt, failsAt;
    bool taken;
  } cases[] = {
      {"nothing behind", saved, 0, -1, -1, true},
      {"1 MiB behind", saved, MiB, -1, -1, true},
      {"16 MiB behind", saved, 16 * MiB, -1, -1, true},
      {"as large as a state may be, 16 MiB behind", atCap, 16 * MiB, -1, -1, true},
      {"ends inside the document", saved, 0, size / 2, -1, false},
      {"ends inside the bypass field", saved, 0, size - 2, -1, false},
      {"reads fail inside the document, 16 MiB behind", saved, 16 * MiB, -1, size / 2, false},
      {"reads fail at the bypass field, 16 MiB behind", saved, 16 * MiB, -1, size - 4, false},
      {"one byte larger than a state may be, 16 MiB behind", pastCap, 16 * MiB, -1, -1, false},
      {"a document longer than a state may be, 16 MiB behind", longDocument, 16 * MiB, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = Make();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->SetParamNormalized(2, 0.25), vst3::kResultOk);
    const std::vector<double> before = Values(*b);
    std::vector<vst3::uint8> untouched;
    ASSERT_TRUE(b->GetState(untouched));

    auto stream = HostStream(c.state, c.behind, c.endsAt, c.failsAt);
    ASSERT_EQ(stream->seek(kStateStart, vst3::kIBSeekSet, nullptr), vst3::kResultOk);
    const vst3::int64 stateEnd = kStateStart + static_cast<vst3::int64>(c.state.size());
    EXPECT_EQ(b->Component()->setState(stream.Get()), c.taken ? vst3::kResultOk : vst3::kResultFalse);
    EXPECT_LE(stream->furthest, std::min(stateEnd, kStateStart + cap + 1)) << "read behind the state";
    std::vector<vst3::uint8> now;
    ASSERT_TRUE(b->GetState(now));
    if (c.taken) {
      vst3::int64 pos = -1;
      EXPECT_EQ(stream->tell(&pos), vst3::kResultOk);
      EXPECT_EQ(pos, stateEnd);
      EXPECT_EQ(now, saved);
      EXPECT_EQ(Values(*b), savedValues);
    } else {
      EXPECT_EQ(now, untouched);
      EXPECT_EQ(Values(*b), before);
    }
  }
}

// Hosts save, restore and edit from their user-interface thread while the audio thread processes.
TEST_F(TarnelState, StateAndParameterCallsBesideProcess) {
  auto p = Make();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->SetBusArrangement(2, 2), vst3::kResultOk);
  ASSERT_EQ(p->Setup(48000.0, 256, vst3::kSample32), vst3::kResultOk);
  ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
  std::vector<vst3::uint8> saved;
  ASSERT_TRUE(p->GetState(saved));

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    std::vector<std::vector<float>> in(2, std::vector<float>(256)), out(2, std::vector<float>(256));
    uint32_t seed = 1;
    while (!stop.load()) {
      for (auto& ch : in)
        for (float& v : ch) {
          seed = seed * 1664525u + 1013904223u;
          v = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
      void* ins[2] = {in[0].data(), in[1].data()};
      void* outs[2] = {out[0].data(), out[1].data()};
      if (p->ProcessBlock(ins, 2, outs, 2, 256, nullptr, nullptr) != vst3::kResultOk) finite.store(false);
      for (const auto& ch : out)
        for (float v : ch)
          if (!std::isfinite(v)) finite.store(false);
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 200 || blocks.load() < 20; ++i) {
    ASSERT_EQ(p->SetParamNormalized(static_cast<vst3::ParamID>(i % 5), (i % 7) / 6.0), vst3::kResultOk);
    std::vector<vst3::uint8> state;
    ASSERT_TRUE(p->GetState(state));
    ASSERT_TRUE(p->SetState(i % 2 ? state : saved));
    if (i > 100000) break;
  }
  stop.store(true);
  audio.join();
  EXPECT_TRUE(finite.load());
  EXPECT_GE(blocks.load(), 20);
  EXPECT_EQ(p->SetActive(false), vst3::kResultOk);
}

}  // namespace
