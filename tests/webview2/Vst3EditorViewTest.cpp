// The plug-in's Windows VST 3 module opening its editor in a real window (under wine): with the fake runtime
// beside the module the page's messages flow both ways while audio runs; with no runtime at all `attached`
// refuses and audio goes on. Each case works on its own copy of the module, so the loader beside it is the
// one the case put there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <vst3host/Plugin.h>

#include "FakeWebView2.h"
#include "ModuleWindowTest_win.h"

namespace {

namespace fs = std::filesystem;
using namespace moduletest;

// A copy of the bundle under a folder of its own, with the fake loader beside the module when asked.
fs::path CopyBundle(const std::string& caseName, bool withLoader) {
  return moduletest::CopyBundle(Env("TP_TARNEL_BUNDLE"), fs::path("Contents") / "x86_64-win" / "TarnelPelvane.vst3",
                                "tp-view", caseName, withLoader);
}

std::unique_ptr<vst3host::Plugin> MakeRunning(vst3host::Module& module) {
  std::string error;
  auto plugin = vst3host::Plugin::Create(module, nullptr, &error);
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return nullptr;
  EXPECT_EQ(plugin->Initialize(), vst3::kResultOk);
  EXPECT_EQ(plugin->SetBusArrangement(2, 2), vst3::kResultOk);
  EXPECT_EQ(plugin->Setup(48000.0, 512), vst3::kResultOk);
  EXPECT_EQ(plugin->SetActive(true), vst3::kResultOk);
  return plugin;
}

// One case's own copy of the module, loaded with an instance processing; deactivated, unloaded and removed
// when the case ends.
struct RunningCopy {
  RunningCopy(const std::string& caseName, bool withLoader) : bundle(CopyBundle(caseName, withLoader)) {
    std::string error;
    module = vst3host::Module::Load(bundle.string(), &error);
    EXPECT_TRUE(module) << error;
    if (module) plugin = MakeRunning(*module);
  }
  ~RunningCopy() {
    if (plugin) {
      EXPECT_EQ(plugin->SetActive(false), vst3::kResultOk);
    }
    plugin.reset();
    module.reset();
    std::error_code ignored;
    fs::remove_all(bundle.parent_path(), ignored);
  }
  fs::path bundle;
  std::unique_ptr<vst3host::Module> module;
  std::unique_ptr<vst3host::Plugin> plugin;
};

bool RendersAudio(vst3host::Plugin& plugin) {
  std::vector<std::vector<float>> in(2, std::vector<float>(4800, 0.1f)), out(2, std::vector<float>(4800));
  return plugin.Render(in, out, 512) && out.size() == 2 && out[0].size() == 4800;
}

TEST(Vst3EditorView, OpensTheEditorOnTheRuntimeBesideTheModule) {
  RunningCopy copy("with-runtime", true);
  ASSERT_TRUE(copy.plugin);
  auto& plugin = copy.plugin;
  const fs::path& bundle = copy.bundle;
  HWND window = MakeHostWindow();
  ASSERT_TRUE(window);
  {
    auto view = vst3::Ptr<vst3::IPlugView>::Adopt(plugin->Controller()->createView("editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->attached(window, "HWND"), vst3::kResultTrue);

    // The module loaded the loader beside it; the test reaches the same library by the same path.
    const fs::path loaderPath = bundle / "Contents" / "x86_64-win" / "WebView2Loader.dll";
    wv2fake::Control* loaded = LoadedFake(loaderPath);
    ASSERT_TRUE(loaded);
    wv2fake::Control& fake = *loaded;

    // Created through the window's message loop; the page loads; the plug-in sends its parameter list and
    // its values.
    ASSERT_TRUE(PumpUntil([&] { return Logged(fake, "ExecuteScript(SPVFD("); }));
    EXPECT_EQ(fake.LastParentWindow(), window);
    EXPECT_TRUE(Logged(fake, "NavigateToString(<"));
    EXPECT_TRUE(Logged(fake, "ExecuteScript(SAMFD(-1, "));
    EXPECT_TRUE(RendersAudio(*plugin));

    // The page moves the output gain: the host hears an edit and the controller holds the value.
    const size_t edits = plugin->Handler().Edits().size();
    ASSERT_TRUE(fake.FireWebMessage("{\"msg\":\"BPCFUI\",\"paramIdx\":4}"));
    ASSERT_TRUE(fake.FireWebMessage("{\"msg\":\"SPVFUI\",\"paramIdx\":4,\"value\":0.25}"));
    ASSERT_TRUE(fake.FireWebMessage("{\"msg\":\"EPCFUI\",\"paramIdx\":4}"));
    EXPECT_GT(plugin->Handler().Edits().size(), edits);
    EXPECT_NEAR(plugin->Controller()->getParamNormalized(4), 0.25, 0.01);
    EXPECT_TRUE(RendersAudio(*plugin));

    EXPECT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_TRUE(Logged(fake, "Close"));
    PumpUntil([&] { return fake.PendingTasks() == 0; }, 1000);
    EXPECT_EQ(fake.HeldHostObjects(), 0);
  }
  DestroyWindow(window);
}

TEST(Vst3EditorView, WithoutARuntimeAttachedRefusesAndAudioGoesOn) {
  // No installed runtime either, whatever the machine has.
  RuntimeEntry noRuntime;
  RunningCopy copy("no-runtime", false);
  ASSERT_TRUE(copy.plugin);
  auto& plugin = copy.plugin;
  HWND window = MakeHostWindow();
  ASSERT_TRUE(window);
  auto view = vst3::Ptr<vst3::IPlugView>::Adopt(plugin->Controller()->createView("editor"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), vst3::kResultTrue);
  EXPECT_EQ(view->attached(window, "HWND"), vst3::kResultFalse);
  EXPECT_TRUE(RendersAudio(*plugin));
  // A host may still try again or take the view down.
  EXPECT_EQ(view->attached(window, "HWND"), vst3::kResultFalse);
  EXPECT_EQ(view->removed(), vst3::kResultOk);
  view.Reset();
  EXPECT_TRUE(RendersAudio(*plugin));
  DestroyWindow(window);
}

// The installed runtime as the updater registers it for the user (in this process's own entry): its version
// folder holds the runtime's library, which the module loads when no loader sits beside it (the fake stands in
// for that library).
class InstalledRuntime {
 public:
  explicit InstalledRuntime(const std::string& version)
      : root(fs::temp_directory_path() / ("tp-rt-" + std::to_string(GetCurrentProcessId()))),
        folder(root / version) {
    fs::create_directories(folder / "EBWebView" / "x64");
    fs::copy_file(Env("TP_FAKE_LOADER"), Library(), fs::copy_options::overwrite_existing);
    EXPECT_TRUE(entry.Register(folder));
  }
  ~InstalledRuntime() {
    std::error_code ignored;  // a runtime library that served stays loaded, and its file with it
    fs::remove_all(root, ignored);
  }
  fs::path Library() const { return folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll"; }

 private:
  RuntimeEntry entry;
  fs::path root, folder;
};

TEST(Vst3EditorView, FindsTheInstalledRuntimeWhenNoLoaderIsBeside) {
  RunningCopy copy("installed", false);
  ASSERT_TRUE(copy.plugin);
  auto& plugin = copy.plugin;
  HWND window = MakeHostWindow();
  {
    // Too old a runtime does not count.
    InstalledRuntime old("85.0.564.70");
    auto view = vst3::Ptr<vst3::IPlugView>::Adopt(plugin->Controller()->createView("editor"));
    EXPECT_EQ(view->attached(window, "HWND"), vst3::kResultFalse);
  }
  {
    InstalledRuntime runtime("110.0.1587.40");
    auto view = vst3::Ptr<vst3::IPlugView>::Adopt(plugin->Controller()->createView("editor"));
    ASSERT_EQ(view->attached(window, "HWND"), vst3::kResultTrue);
    wv2fake::Control* loaded = LoadedFake(runtime.Library());
    ASSERT_TRUE(loaded);
    wv2fake::Control& fake = *loaded;
    ASSERT_TRUE(PumpUntil([&] { return Logged(fake, "ExecuteScript(SAMFD(-1, "); }));
    // The runtime had the host's options object by its own query.
    EXPECT_TRUE(Logged(fake, "options(target=110.0.1587.40,arguments=null,language=null,sso=0,exclusive=0,crash=0)"));
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    PumpUntil([&] { return fake.PendingTasks() == 0; }, 1000);
  }
  EXPECT_FALSE(RuntimeEntryLeft());
  DestroyWindow(window);
}

}  // namespace
