// The plug-in's conversation with its page, observed through a recording web view.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>

#include "PluginTestSupport.h"
#include "testing/RecordingWebView.h"

namespace {

using namespace plugin_test;
using fx::testing::RecordingWebView;
using json = nlohmann::json;
namespace fs = std::filesystem;

class PageMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    p = MakePlugin(48000, 512, 2);
    rec = &RecordingWebView::Attach(*p);
    folder = p->SettingsFolderPath();
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
  }
  bool Send(int tag, const std::string& text) {
    return p->OnEditorMessage(tag, -1, static_cast<int>(text.size()), text.data());
  }
  std::vector<json> Messages(int tag) {
    std::vector<json> out;
    for (const std::string& s : rec->ArbitraryMessages(tag)) out.push_back(json::parse(s, nullptr, false));
    return out;
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return s;
  }
  std::unique_ptr<TarnelPelvane> p;
  RecordingWebView* rec = nullptr;
  std::string folder;
};

TEST_F(PageMessages, OpeningWhileLearningThenTicks) {
  p->PumpTick();  // closed: nothing is sent
  EXPECT_TRUE(rec->scripts.empty());
  p->OnEditorOpened();
  EXPECT_EQ(rec->ScriptsStartingWith("SPVFD(").size(), 5u);
  const auto info = Messages(EditorMessageTag::PlugInfo);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0]["name"], "TarnelPelvane");
  EXPECT_EQ(info[0]["manufacturer"], "Tarnel");
  EXPECT_EQ(info[0]["version"], "1.1.1");
  EXPECT_EQ(info[0]["factoryPresets"], json::array({"Empty"}));
  EXPECT_EQ(info[0]["numChans"], 2);
  EXPECT_EQ(info[0]["dbRange"], -120);
  EXPECT_EQ(info[0]["width"], 800);
  EXPECT_EQ(info[0]["buildDate"].get<std::string>().size(), 11u);
  const auto list = rec->ArbitraryMessages(EditorMessageTag::UserPresetList);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "[]");
  EXPECT_TRUE(Messages(EditorMessageTag::LearningDone).empty());

  rec->ClearRecords();
  RunBlocks(*p, LearningSignal(48000, 4800), 480);
  p->PumpTick();
  const auto spectrum = Messages(EditorMessageTag::Spectrum);
  ASSERT_EQ(spectrum.size(), 1u);
  EXPECT_EQ(spectrum[0]["eq"].size(), 31u);
  EXPECT_EQ(spectrum[0]["freqs"][17], 1000.0);
  EXPECT_EQ(rec->ScriptsStartingWith("SCVFD(108, ").size(), 1u);
  const auto progress = Messages(EditorMessageTag::LearningProgress);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0]["msg"], "Learning compression parameters...");
  EXPECT_GT(progress[0]["pct"].get<double>(), 0.0);

  p->OnEditorClosed();
  rec->ClearRecords();
  p->PumpTick();
  EXPECT_TRUE(rec->scripts.empty());
}

TEST_F(PageMessages, ProgressFigure) {
  RunBlocks(*p, LearningSignal(48000, 512), 512);  // 48 kHz, oversampled twice
  p->mLearnedSampleCount.store(480000);            // 5 s of the 20 s limit
  EXPECT_DOUBLE_EQ(p->LearningProgress(), 17.5);
  p->mLearnedSampleCount.store(100000000);
  EXPECT_LE(p->LearningProgress(), 100.0);
}

TEST_F(PageMessages, EndOfLearningIsSentOnceWithTheValues) {
  auto q = MakePlugin(96000, 512, 2);
  RecordingWebView& r = RecordingWebView::Attach(*q);
  q->OnEditorOpened();
  RunBlocks(*q, LearningSignal(96000, 96000 * 4), 512);
  ASSERT_FALSE(q->IsLearning());
  r.ClearRecords();
  q->PumpTick();
  EXPECT_EQ(r.ArbitraryMessages(EditorMessageTag::LearningDone).size(), 1u);
  EXPECT_EQ(r.ScriptsStartingWith("SPVFD(").size(), 5u);
  EXPECT_TRUE(r.ArbitraryMessages(EditorMessageTag::LearningProgress).empty());
  r.ClearRecords();
  q->PumpTick();
  EXPECT_TRUE(r.ArbitraryMessages(EditorMessageTag::LearningDone).empty());
  // A later opening says "done" itself.
  q->OnEditorOpened();
  EXPECT_EQ(r.ArbitraryMessages(EditorMessageTag::LearningDone).size(), 1u);
}

TEST_F(PageMessages, EmptyFactoryPresetResetsParametersProcessingAndPage) {
  SetParam(*p, TarnelPelvane::kBypass, 1.0);
  SetParam(*p, TarnelPelvane::kOutputGain, -12.0);
  ASSERT_TRUE(p->IsBypassed());
  rec->ClearRecords();
  EXPECT_TRUE(Send(EditorMessageTag::FactoryPreset, "Empty"));
  EXPECT_EQ(p->GetParam(TarnelPelvane::kOutputGain)->Value(), 0.0);
  EXPECT_EQ(p->GetParam(TarnelPelvane::kCompressionType)->Value(), 1.0);
  EXPECT_FALSE(p->IsBypassed()) << "the reset did not reach the processing side";
  EXPECT_EQ(rec->ScriptsStartingWith("SPVFD(").size(), 5u);
  // Another case is a preset name, and there is no preset "empty".
  SetParam(*p, TarnelPelvane::kOutputGain, -12.0);
  Send(EditorMessageTag::FactoryPreset, "empty");
  EXPECT_EQ(p->GetParam(TarnelPelvane::kOutputGain)->Value(), -12.0);
}

TEST_F(PageMessages, UserPresetsSaveListAndLoad) {
  SetParam(*p, TarnelPelvane::kCompressionAmount, 80.0);
  rec->ClearRecords();
  Send(EditorMessageTag::SaveUserPreset, std::string("My Preset\0", 10));
  EXPECT_TRUE(fs::exists(folder + "/My Preset.fxp"));
  const auto list = Messages(EditorMessageTag::UserPresetList);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], json::array({"My Preset"}));
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  SetParam(*p, TarnelPelvane::kCompressionAmount, 10.0);
  Send(EditorMessageTag::LoadUserPreset, "My Preset");
  EXPECT_EQ(p->GetParam(TarnelPelvane::kCompressionAmount)->Value(), 80.0);
}

TEST_F(PageMessages, UnsafePresetNamesAreRefused) {
  const fs::path outside = fs::path(folder).parent_path() / "evil.fxp";
  fs::remove(outside);
  for (const std::string& name : {std::string("../evil"), std::string("a/b"), std::string("a\\b"), std::string("c:x"), std::string("bad\xff\xfe"), std::string("x\ny"),
                                 std::string(300, 'n')}) {
    rec->ClearRecords();
    Send(EditorMessageTag::SaveUserPreset, name);
    EXPECT_EQ(Messages(EditorMessageTag::UserPresetList).size(), 1u) << "the list is sent in any case";
    Send(EditorMessageTag::LoadUserPreset, name);
  }
  EXPECT_FALSE(fs::exists(outside));
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.path().extension() == ".fxp";
  EXPECT_EQ(files, 0);
}

#ifndef _WIN32
TEST_F(PageMessages, PresetFileNamesThatAreNotUtf8NeverBreakTheList) {
  std::ofstream(folder + "/ok.fxp") << "x";
  std::ofstream(folder + "/\xff\xfe bad.fxp") << "x";
  rec->ClearRecords();
  p->OnEditorOpened();
  const auto list = Messages(EditorMessageTag::UserPresetList);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(list[0].is_array());
  EXPECT_EQ(list[0].size(), 2u);
  EXPECT_EQ(Messages(EditorMessageTag::PlugInfo).size(), 1u);
}
#endif

TEST_F(PageMessages, PreferencesFromThePage) {
  const std::string file = folder + "/preferences.json";
  struct Case {
    const char* text;
    int dark;
    double tilt;
    int dbRange;
  } cases[] = {
      {R"({"dark":"2"})", 2, 0.0, -120},
      {R"({"dark":1.9})", 1, 0.0, -120},
      {R"({"tilt":"-4.5"})", 1, -4.5, -120},
      {R"({"dark":true})", 1, -4.5, -120},
      {R"({"dbRange":-1e300})", 1, -4.5, INT_MIN},
      {R"({"dark":"99999999999999"})", INT_MAX, -4.5, INT_MIN},
  };
  for (const Case& c : cases) {
    fs::remove(file);
    Send(EditorMessageTag::Preferences, c.text);
    EXPECT_EQ(p->DisplayPrefs().dark, c.dark) << c.text;
    EXPECT_EQ(p->DisplayPrefs().tilt, c.tilt) << c.text;
    EXPECT_EQ(p->DisplayPrefs().dbRange, c.dbRange) << c.text;
    EXPECT_TRUE(fs::exists(file)) << c.text;
  }
  fs::remove(file);
  Send(EditorMessageTag::Preferences, "not json");
  EXPECT_FALSE(fs::exists(file));
  Send(EditorMessageTag::Preferences, R"({"dark":2,"tilt":0.5,"dbRange":-90})");
  EXPECT_EQ(ReadFile(file), R"({"dark":2,"dbRange":-90,"tilt":0.5})");
}

TEST_F(PageMessages, LearningOnAndOff) {
  Send(EditorMessageTag::SetLearning, "0");
  EXPECT_FALSE(p->IsLearning());
  Send(EditorMessageTag::SetLearning, "1");
  EXPECT_TRUE(p->IsLearning());
  Send(EditorMessageTag::SetLearning, "2");
  EXPECT_TRUE(p->IsLearning());
  EXPECT_TRUE(p->OnEditorMessage(EditorMessageTag::SetLearning, -1, 0, nullptr));
  EXPECT_FALSE(p->IsLearning());
}

TEST_F(PageMessages, EditorSizeIsReadAndClamped) {
  p->OpenEditor(reinterpret_cast<void*>(uintptr_t(0x10)));
  struct Case {
    const char* text;
    bool applies;
    float w, h;
  } cases[] = {
      {R"({"x":800,"y":600})", true, 800, 600},
      {R"({"x":100000,"y":5})", true, 2400, 200},
      {R"({"x":-3e12,"y":1e12})", true, 266, 1800},
      {R"({"x":801.9,"y":true})", true, 801, 200},
      {R"({"x":800})", false, 0, 0},
      {R"({"x":"800","y":600})", false, 0, 0},
      {"[800,600]", false, 0, 0},
  };
  for (const Case& c : cases) {
    rec->bounds.clear();
    EXPECT_TRUE(Send(EditorMessageTag::EditorSize, c.text));
    if (!c.applies) {
      EXPECT_TRUE(rec->bounds.empty()) << c.text;
      continue;
    }
    ASSERT_FALSE(rec->bounds.empty()) << c.text;
    EXPECT_EQ(rec->bounds.back().w, c.w) << c.text;
    EXPECT_EQ(rec->bounds.back().h, c.h) << c.text;
  }
  EXPECT_TRUE(Send(7, "anything"));
}

}  // namespace
