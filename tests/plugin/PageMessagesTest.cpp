// The plug-in's conversation with its page, observed through a recording web view.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "../base/CommaLocale.h"
#include "../support/PlantedFiles.h"
#include "PluginTestSupport.h"
#include "PresetName.h"
#include "testing/RecordingWebView.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace plugin_test;
using fx::testing::RecordingWebView;
using json = nlohmann::json;
namespace fs = std::filesystem;

// Each test gets a 48 kHz stereo plug-in with a recording web view attached. Each also starts from
// an emptied settings folder, so no preset or preference file carries over from an earlier test.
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
    // Passes -1 as the control tag and the full byte count, so embedded NULs reach the plug-in.
    // The result is whatever OnEditorMessage returns.
    return p->OnEditorMessage(tag, -1, static_cast<int>(text.size()), text.data());
  }
  std::vector<json> Messages(int tag) {
    std::vector<json> out;
    // Parsing with exceptions off turns an unparsable message into a discarded value, so field
    // checks fail instead of aborting the test.
    for (const std::string& s : rec->ArbitraryMessages(tag)) out.push_back(json::parse(s, nullptr, false));
    return out;
  }
  std::unique_ptr<TarnelPelvane> p;
  RecordingWebView* rec = nullptr;
  std::string folder;
};

TEST_F(PageMessages, OpeningWhileLearningThenTicks) {
  p->PumpTick();  // closed: nothing is sent
  EXPECT_TRUE(rec->scripts.empty());
  // While the editor is closed, a tick sends nothing. Opening sends five SPVFD scripts, one info
  // message with an 11-character build date, and one preset list, which is "[]" for the empty
  // folder. Learning is still running, so no learning-done message is sent.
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
  // 4800 samples in 480-sample blocks is ten blocks, or 0.1 s at 48 kHz, so learning is still
  // running. The next tick sends one spectrum with 31 EQ values and 1000 Hz at index 17, one SCVFD
  // script for 108, and a progress figure above zero.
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
  // After closing, ticks send nothing again.
  p->PumpTick();
  EXPECT_TRUE(rec->scripts.empty());
}

TEST_F(PageMessages, ProgressFigure) {
  RunBlocks(*p, LearningSignal(48000, 512), 512);  // 48 kHz, oversampled twice
  // At the 96 kHz internal rate, 480000 of the 1920000 samples in 20 s is 25 %, and 0.7 × 25 =
  // 17.5. A count far past the limit must still not push progress above 100.
  p->mLearnedSampleCount.store(480000);            // 5 s of the 20 s limit
  EXPECT_DOUBLE_EQ(p->LearningProgress(), 17.5);
  p->mLearnedSampleCount.store(100000000);
  EXPECT_LE(p->LearningProgress(), 100.0);
}

TEST_F(PageMessages, EndOfLearningIsSentOnceWithTheValues) {
  auto q = MakePlugin(96000, 512, 2);
  RecordingWebView& r = RecordingWebView::Attach(*q);
  q->OnEditorOpened();
  // Four seconds at 96 kHz ends learning. The first tick after that sends learning-done once with
  // five SPVFD values and no progress message. The next tick sends nothing, and reopening sends
  // done again.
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
  // The Empty preset must reset output gain to 0 and compression type to 1. It must also clear
  // bypass all the way to IsBypassed, and refresh the page with five SPVFD scripts.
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
  // The 10-byte name carries a trailing NUL, but both the file and the list entry read "My Preset"
  // without it. No .tmp file may remain after the save.
  Send(EditorMessageTag::SaveUserPreset, std::string("My Preset\0", 10));
  EXPECT_TRUE(fs::exists(folder + "/My Preset.fxp"));
  const auto list = Messages(EditorMessageTag::UserPresetList);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], json::array({"My Preset"}));
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  SetParam(*p, TarnelPelvane::kCompressionAmount, 10.0);
  // Loading the saved preset restores the 80 set before saving.
  Send(EditorMessageTag::LoadUserPreset, "My Preset");
  EXPECT_EQ(p->GetParam(TarnelPelvane::kCompressionAmount)->Value(), 80.0);
}

TEST_F(PageMessages, UnsafePresetNamesAreRefused) {
  const fs::path outside = fs::path(folder).parent_path() / "evil.fxp";
  fs::remove(outside);
  // The empty name and one that begins with NUL would make the hidden file ".fxp".
  for (const std::string& name : {std::string("../evil"), std::string("a/b"), std::string("a\\b"), std::string("c:x"), std::string("bad\xff\xfe"), std::string("x\ny"),
                                 std::string(300, 'n'), std::string(), std::string("\0abc", 4)}) {
    rec->ClearRecords();
    Send(EditorMessageTag::SaveUserPreset, name);
    EXPECT_EQ(Messages(EditorMessageTag::UserPresetList).size(), 1u) << "the list is sent in any case";
    const auto failed = Messages(EditorMessageTag::SaveFailed);
    ASSERT_EQ(failed.size(), 1u) << name;
    EXPECT_EQ(failed[0]["reason"], "name") << name;
    Send(EditorMessageTag::LoadUserPreset, name);
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(folder + "/.fxp"));
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.path().extension() == ".fxp";
  EXPECT_EQ(files, 0);
}

#ifndef _WIN32
TEST_F(PageMessages, PresetFileNamesThatAreNotUtf8NeverBreakTheList) {
  // A file name that is not UTF-8 must still leave the list a valid JSON array, here with both
  // entries, and the info message must still go out.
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
      // Shared by every instance: kept inside the page's ranges, non-finite tilts dropped.
      {R"({"dbRange":-1e300})", 1, -4.5, -200},
      {R"({"dark":"99999999999999"})", 2, -4.5, -200},
      {R"({"dark":-7,"dbRange":2147483647})", 0, -4.5, -12},
      {R"({"tilt":1e308})", 0, 12.0, -12},
      {R"({"tilt":"nan"})", 0, 12.0, -12},
      {R"({"tilt":"-inf"})", 0, 12.0, -12},
      {R"({"tilt":"-1e999"})", 0, 12.0, -12},
      {R"({"tilt":" +2.75e0 dB"})", 0, 2.75, -12},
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
  // Text that is not JSON writes no file. A full message is written with its keys in sorted order.
  Send(EditorMessageTag::Preferences, "not json");
  EXPECT_FALSE(fs::exists(file));
  Send(EditorMessageTag::Preferences, R"({"dark":2,"tilt":0.5,"dbRange":-90})");
  EXPECT_EQ(planted::ReadAll(file), R"({"dark":2,"dbRange":-90,"tilt":0.5})");
}

// The tilt text is read the same whatever the process's locale (a host may set a decimal-comma one).
TEST_F(PageMessages, TiltTextUnderADecimalCommaLocale) {
  // The decimal-comma locale must affect neither reading the tilt text, nor writing 0.125 with a
  // dot, nor Preferences::Load reading it back.
  CommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "no decimal-comma locale on this system";
  Send(EditorMessageTag::Preferences, R"({"tilt":"-4.5"})");
  EXPECT_EQ(p->DisplayPrefs().tilt, -4.5);
  Send(EditorMessageTag::Preferences, R"({"tilt":"0.125"})");
  EXPECT_EQ(p->DisplayPrefs().tilt, 0.125);
  EXPECT_NE(planted::ReadAll(folder + "/preferences.json").find(R"("tilt":0.125})"), std::string::npos);
  EXPECT_EQ(Preferences::Load(folder).tilt, 0.125);
}

TEST_F(PageMessages, FailedSavesAreReportedToThePage) {
  // A folder where the file should go makes the replacing rename fail, for root as well.
  fs::create_directories(folder + "/preferences.json");
  fs::create_directories(folder + "/Blocked.fxp");
  rec->ClearRecords();
  ::testing::internal::CaptureStdout();
  Send(EditorMessageTag::Preferences, R"({"dark":2})");
  Send(EditorMessageTag::SaveUserPreset, "Blocked");
  Send(EditorMessageTag::SaveUserPreset, "CON");
  Send(EditorMessageTag::SaveUserPreset, "Fine");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a plug-in writes nothing to the host's output";
  const auto failed = Messages(EditorMessageTag::SaveFailed);
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed[0], (json{{"what", "preferences"}, {"reason", "write"}}));
  EXPECT_EQ(failed[1], (json{{"what", "preset"}, {"reason", "write"}, {"name", "Blocked"}}));
  EXPECT_EQ(failed[2], (json{{"what", "preset"}, {"reason", "name"}, {"name", "CON"}}));
  EXPECT_TRUE(fs::exists(folder + "/Fine.fxp"));
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A folder, link, FIFO or device named like the preset is refused at once and the page told; it is neither
// replaced nor written through, nor listed as a preset. A planted temporary name is passed over. Nothing
// goes to the host's standard output.
TEST_F(PageMessages, PresetSavesNeverReplaceOrFollowWhatIsNotARegularFile) {
  const fs::path victim = fs::path(folder).parent_path() / "tp-page-victim";
  planted::WriteAll(victim, "not yours");
  const fs::path target = fs::path(folder) / "Held.fxp";
  // Each plantable thing is tried at the preset name and at temporary name 3. At the temporary
  // name, the save passes over it and a regular, listed Held.fxp appears without any failure. At
  // the preset name, the save fails with reason "write" and the list is empty. Both the planted
  // thing and the victim file outside the folder must come out unchanged.
  for (const planted::Planted& thing : planted::Plantable(false)) {
    for (const bool atTemporary : {false, true}) {
      const std::string where = std::string(thing.what) + (atTemporary ? " at the temporary name" : " at the preset");
      planted::PlannedTemporaryNames names({3, 4});
      const fs::path at = atTemporary ? planted::FromUtf8(fx::TemporaryNameFor(planted::Utf8(target).c_str(), 3)) : target;
      ASSERT_TRUE(thing.plant(at, victim)) << where;
      const std::string atBefore = planted::Describe(at);
      rec->ClearRecords();
      ::testing::internal::CaptureStdout();
      planted::WithinDeadline<bool>([&] { return Send(EditorMessageTag::SaveUserPreset, "Held"); }, at);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << where;
      const auto failed = Messages(EditorMessageTag::SaveFailed);
      const auto list = Messages(EditorMessageTag::UserPresetList);
      ASSERT_EQ(list.size(), 1u) << where;
      if (atTemporary) {
        EXPECT_TRUE(failed.empty()) << where;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << where;
        EXPECT_EQ(list[0], json::array({"Held"})) << where;
      } else {
        ASSERT_EQ(failed.size(), 1u) << where;
        EXPECT_EQ(failed[0], (json{{"what", "preset"}, {"reason", "write"}, {"name", "Held"}})) << where;
        EXPECT_EQ(list[0], json::array()) << where;
      }
      EXPECT_EQ(planted::Describe(at), atBefore) << where;
      EXPECT_EQ(planted::ReadAll(victim), "not yours") << where;
      // Emptying the folder lets each round start without the previous round's plant or preset.
      for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    }
  }
  fs::remove(victim);
}

// A temporary left by a save that was killed goes with the next save of its file; one that may still be
// written by another instance stays, and so do the temporaries of every other file, however old.
TEST_F(PageMessages, StaleTemporariesGoWithTheNextSaveOfTheirFile) {
  // Both stale and recent belong to Mine.fxp, while other belongs to preferences.json. Only stale
  // and other are aged 60 s past kStaleTemporarySeconds, so saving Mine removes stale alone.
  const std::string stale = fx::TemporaryNameFor((folder + "/Mine.fxp").c_str(), 0xabc);
  const std::string recent = fx::TemporaryNameFor((folder + "/Mine.fxp").c_str(), 0xdef);
  const std::string other = fx::TemporaryNameFor((folder + "/preferences.json").c_str(), 0x123);
  planted::WriteAll(planted::FromUtf8(stale), "CcnK");
  planted::WriteAll(planted::FromUtf8(recent), "CcnK");
  planted::WriteAll(planted::FromUtf8(other), "{\"dark\":");
  for (const std::string& old : {stale, other})
    ASSERT_TRUE(planted::SetWrittenSecondsAgo(planted::FromUtf8(old), fx::kStaleTemporarySeconds + 60));
  Send(EditorMessageTag::SaveUserPreset, "Mine");
  EXPECT_FALSE(fs::exists(planted::FromUtf8(stale)));
  EXPECT_TRUE(fs::exists(planted::FromUtf8(recent)));
  EXPECT_TRUE(fs::exists(planted::FromUtf8(other)));
  EXPECT_TRUE(fs::exists(folder + "/Mine.fxp"));
}

TEST_F(PageMessages, ReservedDeviceNamesAreNoPresetNames) {
  // Reserved names match in any case and with any extension, even after a space, as in "CON .x".
  // COM and LPT count as reserved with 0 and with other single digits. Longer words, COM10, bare
  // COM or LPT, and names that merely contain a reserved word stay allowed.
  for (const char* name : {"CON", "con", "Nul", "PRN", "AUX", "COM1", "com9", "LPT1", "lpt0", "NUL.txt", "CON .x",
                           "aux.tar.gz", "COM\xC2\xB9", "CONIN$", "conout$.fxp"})
    EXPECT_FALSE(IsSafePresetName(name)) << name;
  for (const char* name : {"CONSOLE", "COM10", "LPT", "COMA", "NULL", "my CON", "x.CON", "Auxiliary", "COM"})
    EXPECT_TRUE(IsSafePresetName(name)) << name;
}

TEST_F(PageMessages, MessagesOverOneMebibyteAreDropped) {
  const std::string file = folder + "/preferences.json";
  // Builds JSON of exactly total bytes: the head, the space padding, then a closing quote and
  // brace.
  auto sized = [](size_t total) {
    const std::string head = R"({"dark":2,"pad":")";
    return head + std::string(total - head.size() - 2, ' ') + "\"}";
  };
  Send(EditorMessageTag::Preferences, sized(size_t{1} << 20));
  EXPECT_EQ(p->DisplayPrefs().dark, 2);
  fs::remove(file);
  Send(EditorMessageTag::Preferences, R"({"dark":1})");
  // Exactly 1 MiB is applied, while one byte more is dropped. Send still returns true for it, and
  // dark stays 1.
  EXPECT_TRUE(Send(EditorMessageTag::Preferences, sized((size_t{1} << 20) + 1)));
  EXPECT_EQ(p->DisplayPrefs().dark, 1);
}

#ifndef _WIN32
// A "preset" that is a FIFO (or any other non-regular file) is refused at once instead of holding the
// user-interface thread.
TEST_F(PageMessages, PresetThatIsAFifoIsRefusedWithoutWaiting) {
  const std::string fifo = folder + "/Pipe.fxp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SetParam(*p, TarnelPelvane::kCompressionAmount, 10.0);
  // The load runs on another thread so a hang can be detected. After 20 s, two non-blocking write
  // opens release a reader blocked on the FIFO, so the thread can finish before the test fails.
  auto load = std::async(std::launch::async, [&] {
    Send(EditorMessageTag::LoadUserPreset, "Pipe");
    return p->ImportProgramFile(fifo.c_str());
  });
  if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    for (int i = 0; i < 2; ++i) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    }
    load.wait();
    FAIL() << "the preset load waited on the FIFO";
  }
  // Importing the FIFO must fail and leave the parameter at 10.
  EXPECT_FALSE(load.get());
  EXPECT_EQ(p->GetParam(TarnelPelvane::kCompressionAmount)->Value(), 10.0);
  fs::remove(fifo);
}
#endif

TEST_F(PageMessages, LearningOnAndOff) {
  Send(EditorMessageTag::SetLearning, "0");
  EXPECT_FALSE(p->IsLearning());
  Send(EditorMessageTag::SetLearning, "1");
  EXPECT_TRUE(p->IsLearning());
  // Only a number switches learning; texts the page never sends change nothing, either way round.
  for (const bool learning : {true, false}) {
    // " 0" with its leading space still switches learning off. "2", the empty text, "x1", "-", "
    // ", and NUL followed by "0" change nothing. A null pointer with length 0 also changes
    // nothing, and that call still returns true.
    Send(EditorMessageTag::SetLearning, learning ? "1" : " 0");
    ASSERT_EQ(p->IsLearning(), learning);
    for (const std::string& text : {std::string("2"), std::string(), std::string("x1"), std::string("-"),
                                    std::string(" "), std::string("\0" "0", 2)}) {
      Send(EditorMessageTag::SetLearning, text);
      EXPECT_EQ(p->IsLearning(), learning) << "\"" << text << "\"";
    }
    EXPECT_TRUE(p->OnEditorMessage(EditorMessageTag::SetLearning, -1, 0, nullptr));
    EXPECT_EQ(p->IsLearning(), learning);
  }
}

TEST_F(PageMessages, EditorSizeIsReadAndClamped) {
  // Width is clamped to 266 to 2400 and height to 200 to 1800. 801.9 becomes 801, and a boolean y
  // ends at the 200 minimum. A missing key, a string value or an array applies nothing.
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
  // An unknown tag still returns true.
  EXPECT_TRUE(Send(7, "anything"));
}

}  // namespace
