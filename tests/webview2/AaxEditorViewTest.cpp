// The plug-in's Windows AAX module opening its editor through its exports, in the AAX host's view container
// with a real window (under wine): with the fake runtime beside the module the page's messages flow both
// ways while audio renders, and a close while the web view is still being made leaves nothing behind; with
// no runtime at all opening shows nothing and audio goes on. Each case works on its own copy of the module.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <aaxhost/Instance.h>
#include <aaxhost/Module.h>
#include <aaxhost/Wav.h>
#include <aaxhost/Window.h>

#include "FakeWebView2.h"
#include "ModuleWindowTest_win.h"

namespace {

namespace fs = std::filesystem;
using namespace moduletest;

constexpr double kRate = 48000.0;
const fs::path kBinaryInBundle = fs::path("Contents") / "x64" / "TarnelPelvane.aaxplugin";

// One module copy, one stereo instance with its GUI object, and the host's window and container.
class AaxEditorView : public ::testing::Test {
 protected:
  void Open(const std::string& caseName, bool withLoader) {
    bundle = CopyBundle(Env("TP_TARNEL_AAX_BUNDLE"), kBinaryInBundle, "tp-aax-view", caseName, withLoader);
    std::string error;
    module = aaxhost::Module::Load(bundle.string(), &error);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->Description().effects.size(), 1u);
    inst = aaxhost::Instance::Create(*module->Description().effects[0].second, 1, kRate, &error);
    ASSERT_TRUE(inst) << error;
    ASSERT_EQ(inst->CreateGUI(), AAX_SUCCESS);
    const AAX_Point size = inst->ViewSize();
    window = aaxhost::NativeWindow::Create(int(size.horz), int(size.vert));
    ASSERT_TRUE(window->Handle());
    container = std::make_unique<aaxhost::ViewContainer>(window->Handle());
  }

  void TearDown() override {
    if (inst) {
      inst->DestroyGUI();
      inst.reset();
    }
    if (module) {
      EXPECT_TRUE(module->CanUnloadNow());
      const auto reports = module->Services().Reports();
      EXPECT_TRUE(reports.empty()) << reports.front();
    }
    container.reset();
    window.reset();
    module.reset();
    std::error_code ignored;
    if (!bundle.empty()) fs::remove_all(bundle.parent_path(), ignored);
  }

  wv2fake::Control* Fake() const { return LoadedFake((bundle / kBinaryInBundle).parent_path() / "WebView2Loader.dll"); }

  bool RendersAudio() {
    const auto in = aaxhost::MakeTestMix(int(kRate), 0.1, 2);
    std::vector<std::vector<float>> out(2, std::vector<float>(in[0].size()));
    for (size_t pos = 0; pos + 512 <= in[0].size(); pos += 512) {
      const float* ins[2] = {in[0].data() + pos, in[1].data() + pos};
      float* outs[2] = {out[0].data() + pos, out[1].data() + pos};
      inst->Render(ins, outs, 512);
    }
    for (const auto& ch : out)
      for (float v : ch)
        if (!std::isfinite(v)) return false;
    return true;
  }

  fs::path bundle;
  std::unique_ptr<aaxhost::Module> module;
  std::unique_ptr<aaxhost::Instance> inst;
  std::unique_ptr<aaxhost::NativeWindow> window;
  std::unique_ptr<aaxhost::ViewContainer> container;
};

TEST_F(AaxEditorView, OpensOnTheRuntimeBesideTheModuleAndThePageReachesTheHost) {
  ASSERT_NO_FATAL_FAILURE(Open("with-runtime", true));
  ASSERT_EQ(inst->OpenEditor(*container), AAX_SUCCESS);
  // The module loaded the loader beside it; the test reaches the same library by the same path.
  wv2fake::Control* loaded = Fake();
  ASSERT_TRUE(loaded);
  wv2fake::Control& fake = *loaded;

  // Created through the window's message loop; the page loads; the plug-in sends its parameter list and
  // its values.
  ASSERT_TRUE(PumpUntil([&] { return Logged(fake, "ExecuteScript(SPVFD("); }));
  EXPECT_EQ(fake.LastParentWindow(), static_cast<HWND>(window->Handle()));
  EXPECT_TRUE(Logged(fake, "NavigateToString(<"));
  EXPECT_TRUE(Logged(fake, "ExecuteScript(SAMFD(-1, "));
  EXPECT_TRUE(RendersAudio());

  // The page moves the output gain (index 4, host identifier "5"): the host hears the gesture and the edit,
  // and the host parameter holds the value.
  ASSERT_TRUE(fake.FireWebMessage("{\"msg\":\"BPCFUI\",\"paramIdx\":4}"));
  ASSERT_TRUE(fake.FireWebMessage("{\"msg\":\"SPVFUI\",\"paramIdx\":4,\"value\":0.25}"));
  ASSERT_TRUE(fake.FireWebMessage("{\"msg\":\"EPCFUI\",\"paramIdx\":4}"));
  const auto log = inst->AutomationLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "touch 5");
  EXPECT_EQ(log.back(), "release 5");
  EXPECT_NEAR(inst->Normalized("5"), 0.25, 0.01);
  EXPECT_TRUE(RendersAudio());
  // The host's automation reaches the page.
  fake.Reset();
  ASSERT_EQ(inst->Automate("5", 0.75), AAX_SUCCESS);
  inst->Timer();
  PumpUntil([&] { return Logged(fake, "ExecuteScript(SPVFD(4, 0.75"); }, 2000);
  EXPECT_TRUE(Logged(fake, "ExecuteScript(SPVFD(4, 0.75"));

  ASSERT_EQ(inst->CloseEditor(), AAX_SUCCESS);
  EXPECT_TRUE(Logged(fake, "Close"));
  PumpUntil([&] { return fake.PendingTasks() == 0; }, 1000);
  EXPECT_EQ(fake.HeldHostObjects(), 0);
  EXPECT_FALSE(fake.FireWebMessage("{\"msg\":\"SPVFUI\",\"paramIdx\":4,\"value\":0.5}"));
  EXPECT_NEAR(inst->Normalized("5"), 0.75, 0.01);
  EXPECT_TRUE(RendersAudio());
}

TEST_F(AaxEditorView, ClosedWhileTheWebViewIsBeingMadeLeavesNothingAndOpensAgain) {
  ASSERT_NO_FATAL_FAILURE(Open("closed-early", true));
  ASSERT_EQ(inst->OpenEditor(*container), AAX_SUCCESS);
  wv2fake::Control* loaded = Fake();
  ASSERT_TRUE(loaded);
  wv2fake::Control& fake = *loaded;
  // The host takes the container away before the runtime has answered.
  ASSERT_EQ(inst->CloseEditor(), AAX_SUCCESS);
  PumpUntil([&] { return fake.PendingTasks() == 0; }, 2000);
  EXPECT_EQ(fake.PendingTasks(), 0);
  EXPECT_FALSE(Logged(fake, "ExecuteScript("));
  EXPECT_FALSE(fake.HasWebView() && fake.FireWebMessage("{\"msg\":\"SPVFUI\",\"paramIdx\":4,\"value\":0.5}"));
  EXPECT_EQ(fake.HeldHostObjects(), 0);
  EXPECT_TRUE(inst->AutomationLog().empty());
  EXPECT_TRUE(RendersAudio());

  // The next opening gets a whole editor.
  fake.Reset();
  ASSERT_EQ(inst->OpenEditor(*container), AAX_SUCCESS);
  EXPECT_TRUE(PumpUntil([&] { return Logged(fake, "ExecuteScript(SPVFD("); }));
  ASSERT_EQ(inst->CloseEditor(), AAX_SUCCESS);
  PumpUntil([&] { return fake.PendingTasks() == 0; }, 1000);
  EXPECT_EQ(fake.HeldHostObjects(), 0);
}

TEST_F(AaxEditorView, WithoutARuntimeOpeningShowsNothingAndAudioGoesOn) {
  // No installed runtime either, whatever the machine has.
  RuntimeEntry noRuntime;
  ASSERT_NO_FATAL_FAILURE(Open("no-runtime", false));
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The host is not disturbed: the call succeeds, the container stays empty and is never resized.
    EXPECT_EQ(inst->OpenEditor(*container), AAX_SUCCESS);
    EXPECT_EQ(GetWindow(static_cast<HWND>(window->Handle()), GW_CHILD), nullptr);
    EXPECT_EQ(inst->GUI()->SetControlHighlightInfo("5", true, 1), AAX_SUCCESS);
    EXPECT_EQ(inst->GUI()->ParameterUpdated("5"), AAX_SUCCESS);
    ASSERT_EQ(inst->Automate("5", 0.5), AAX_SUCCESS);
    EXPECT_TRUE(RendersAudio());
    EXPECT_EQ(inst->CloseEditor(), AAX_SUCCESS);
  }
  EXPECT_TRUE(container->sizes.empty());
  EXPECT_TRUE(RendersAudio());
}

}  // namespace
