// Damaged state documents, through the plug-in's state and preset paths: a document cut short or with a
// length prefix that does not fit changes nothing and fails; it is never read as plain parameter values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "PluginTestSupport.h"
#include "PresetFileFormat.h"
#include "StateChunk.h"
#include "StateDocument.h"
#include "StateLimits.h"

namespace {

using namespace plugin_test;

// An instance whose settings differ from every default and from what plain-value reading of JSON gives.
std::unique_ptr<TarnelPelvane> Configured() {
  auto p = MakePlugin(48000, 512, 2);
  SetParam(*p, TarnelPelvane::kOutputGain, -20.0);
  SetParam(*p, TarnelPelvane::kCompressionAmount, 30.0);
  SetParam(*p, TarnelPelvane::kEQAmount, 50.0);
  return p;
}

std::vector<double> Values(TarnelPelvane& p) {
  std::vector<double> v;
  for (int i = 0; i < TarnelPelvane::kNumParams; ++i) v.push_back(p.GetParam(i)->Value());
  v.push_back(p.IsBypassed() ? 1.0 : 0.0);
  v.push_back(p.LearnedInputGain());
  v.push_back(p.LearnedThresholdDB());
  v.push_back(p.IsLearning() ? 1.0 : 0.0);
  return v;
}

std::vector<uint8_t> WithPrefix(std::vector<uint8_t> doc, int64_t length) {
  const int32_t n = static_cast<int32_t>(length);
  std::memcpy(doc.data(), &n, 4);
  return doc;
}

// The prefix cases: 0, -1, L+5, 2L, INT_MAX, INT_MIN over an intact text of length L.
std::vector<std::pair<std::string, int64_t>> PrefixCases(int64_t L) {
  return {{"0", 0}, {"-1", -1}, {"L+5", L + 5}, {"2L", 2 * L}, {"INT_MAX", INT_MAX}, {"INT_MIN", INT_MIN}};
}

TEST(DamagedState, CutDocumentsAndBadPrefixesChangeNothingAndFail) {
  auto source = Configured();
  std::vector<uint8_t> doc;
  ASSERT_TRUE(source->SaveState(doc));
  const int64_t L = static_cast<int64_t>(doc.size()) - 4;

  auto p = Configured();
  const std::vector<double> before = Values(*p);
  // Every cut inside the text (the length and at least the "{" are there).
  for (size_t cut = 5; cut < doc.size(); ++cut) {
    const std::vector<uint8_t> part(doc.begin(), doc.begin() + static_cast<long>(cut));
    ASSERT_FALSE(p->RestoreState(part)) << "cut at " << cut;
    ASSERT_EQ(Values(*p), before) << "cut at " << cut;
  }
  for (const auto& [what, length] : PrefixCases(L)) {
    EXPECT_FALSE(p->RestoreState(WithPrefix(doc, length))) << what;
    EXPECT_EQ(Values(*p), before) << what;
  }
  // The intact document still restores.
  auto fresh = MakePlugin(48000, 512, 2);
  EXPECT_TRUE(fresh->RestoreState(doc));
  EXPECT_EQ(fresh->GetParam(TarnelPelvane::kOutputGain)->Value(), -20.0);
}

// A ".fxp" program file around the given inner state (the framework's tagged chunk form).
std::vector<uint8_t> ProgramFile(TarnelPelvane& p, const std::vector<uint8_t>& inner) {
  fx::StateChunk file;
  EXPECT_TRUE(p.MakeProgramFileData(file));
  const size_t head = fx::fxp::kProgramHeaderSize + 8;
  std::vector<uint8_t> bytes(head + inner.size());
  std::memcpy(bytes.data(), file.Data(), head);
  if (!inner.empty()) std::memcpy(bytes.data() + head, inner.data(), inner.size());
  const uint32_t n = static_cast<uint32_t>(inner.size() + 8);
  const uint8_t be[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  std::memcpy(bytes.data() + fx::fxp::kProgramHeaderSize - 4, be, 4);
  return bytes;
}

TEST(DamagedState, UserPresetWithADamagedInnerStateIsRefused) {
  auto source = Configured();
  std::vector<uint8_t> doc;
  ASSERT_TRUE(source->SaveState(doc));
  const int64_t L = static_cast<int64_t>(doc.size()) - 4;

  auto p = MakePlugin(48000, 512, 2);
  SetParam(*p, TarnelPelvane::kOutputGain, 6.0);
  const std::vector<double> before = Values(*p);
  // The intact file loads: the frame around the document is right.
  {
    auto other = MakePlugin(48000, 512, 2);
    const auto intact = ProgramFile(*other, doc);
    ASSERT_TRUE(other->ImportProgramFileData(intact.data(), static_cast<int64_t>(intact.size())));
    EXPECT_EQ(other->GetParam(TarnelPelvane::kOutputGain)->Value(), -20.0);
  }
  for (size_t cut = 5; cut < doc.size(); ++cut) {
    const auto file = ProgramFile(*p, std::vector<uint8_t>(doc.begin(), doc.begin() + static_cast<long>(cut)));
    ASSERT_FALSE(p->ImportProgramFileData(file.data(), static_cast<int64_t>(file.size()))) << "cut at " << cut;
    ASSERT_EQ(Values(*p), before) << "cut at " << cut;
  }
  for (const auto& [what, length] : PrefixCases(L)) {
    const auto file = ProgramFile(*p, WithPrefix(doc, length));
    EXPECT_FALSE(p->ImportProgramFileData(file.data(), static_cast<int64_t>(file.size()))) << what;
    EXPECT_EQ(Values(*p), before) << what;
  }
}

TEST(DamagedState, PlainParameterValuesStayReadable) {
  // Stored plain states (one double per parameter) never start with a "{" after four bytes. The ends of
  // every range are values a writer stores.
  const std::vector<std::vector<double>> states = {{0.0, 25.0, 50.0, 0.0, -6.0},
                                                   {0.0, 0.0, 0.0, 0.0, -60.0},
                                                   {1.0, 100.0, 200.0, 1.0, 12.0}};
  for (const auto& plain : states) {
    auto p = MakePlugin(48000, 512, 2);
    std::vector<uint8_t> bytes(plain.size() * 8);
    std::memcpy(bytes.data(), plain.data(), bytes.size());
    EXPECT_TRUE(p->RestoreState(bytes));
    for (int i = 0; i < TarnelPelvane::kNumParams; ++i) EXPECT_EQ(p->GetParam(i)->Value(), plain[size_t(i)]) << i;
  }
}

// A document with an extra key: its text padded with blanks to the given length, or holding the given
// number of nested arrays.
std::vector<uint8_t> Document(const std::string& extra, size_t length = 0) {
  std::string text = R"({"params":[{"name":"Output Gain","value":6.0}],"x":)" + extra + "}";
  if (text.size() < length) text.resize(length, ' ');
  std::vector<uint8_t> bytes;
  StateDocument::Append(bytes, text);
  return bytes;
}
std::string Arrays(int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); }

// States no writer could have written, through the state, the ".fxp" and the page's preset paths: plain
// values that are not finite or lie outside their parameter's range, documents nested deeper or longer than
// a state may be. Each is refused and changes nothing, learning included; the same document within the
// limits is taken.
TEST(DamagedState, StatesNoWriterWroteAreRefused) {
  std::vector<uint8_t> letters(44, 'A'), nans(40, 0xFF);
  const double outOfRange[5] = {1.0, 50.0, 100.0, 0.0, std::nextafter(12.0, 13.0)};
  std::vector<uint8_t> plainOutOfRange(40);
  std::memcpy(plainOutOfRange.data(), outOfRange, 40);
  const size_t cap = static_cast<size_t>(fx::kMaxStateBytes);
  const struct {
    const char* what;
    std::vector<uint8_t> state;
    bool taken;
  } cases[] = {
      {"44 bytes of 'A'", letters, false},
      {"40 bytes of 0xFF", nans, false},
      {"gain one step above its range", plainOutOfRange, false},
      {"nested as deep as a state may", Document(Arrays(fx::kMaxStateNesting - 1)), true},
      {"nested one level deeper", Document(Arrays(fx::kMaxStateNesting)), false},
      {"8 million nested arrays (16 MB)", Document(Arrays(8000000)), false},
      {"a text of 1000 bytes", Document("0", 1000), true},
      {"a text longer than a state may be", Document("0", cap - 3), false},
  };
  for (const auto& c : cases) {
    for (const char* path : {"state", "program", "page"}) {
      auto p = Configured();
      p->StopLearning();
      const std::vector<double> before = Values(*p);
      bool taken = false;
      const std::string where = std::string(c.what) + " through the " + path;
      if (path == std::string("state")) {
        taken = p->RestoreState(c.state);
      } else {
        const auto file = ProgramFile(*p, c.state);
        if (path == std::string("program")) {
          taken = p->ImportProgramFileData(file.data(), static_cast<int64_t>(file.size()));
        } else {
          const std::string name = "Hostile";
          const std::string preset = p->SettingsFolderPath() + "/" + name + ".fxp";
          std::ofstream(preset, std::ios::binary)
              .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
          p->OnEditorMessage(EditorMessageTag::LoadUserPreset, -1, static_cast<int>(name.size()), name.data());
          taken = p->GetParam(TarnelPelvane::kOutputGain)->Value() == 6.0;
          std::remove(preset.c_str());
        }
      }
      EXPECT_EQ(taken, c.taken) << where;
      if (c.taken) {
        EXPECT_EQ(p->GetParam(TarnelPelvane::kOutputGain)->Value(), 6.0) << where;
      } else {
        EXPECT_EQ(Values(*p), before) << where;
      }
    }
  }
}

}  // namespace
