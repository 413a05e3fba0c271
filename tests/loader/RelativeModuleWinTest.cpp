// A module named by a relative path, under wine: the hosts load the one the path names from the current
// folder, never a module of that name beside their own program, where LoadLibraryW looks for a relative path
// first. A bundle named relative to a drive's current folder ("C:x.vst3", "C:." from inside it) or with a
// trailing dot, which Windows drops, gives its binary the bundle's own name, as the full path has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/CommandRunWin.h"
#include "../support/Environment.h"
#include "../support/PlantedFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(RelativeModuleWinTest, TheHostsLoadTheModuleInTheCurrentFolderNotOneBesideThem) {
  const planted::TempFolder folder("tp-relative-module");
  const fs::path& dir = folder.path();
  // Each host copied into a folder of its own, where every module it is given has a decoy of the same
  // relative path: the other format's module, which the host refuses for the entry points it lacks.
  const fs::path exe = dir / "exe";
  fs::create_directories(exe);
  const fs::path vst3Host = exe / "vst3-host.exe", aaxHost = exe / "aax-host.exe";
  fs::copy_file(Env("TP_VST3_HOST"), vst3Host);
  fs::copy_file(Env("TP_AAX_HOST"), aaxHost);
  const std::string vst3 = planted::ReadAll(Env("TP_VST3_BUNDLE") + "/Contents/x86_64-win/TarnelPelvane.vst3");
  const std::string aax = planted::ReadAll(Env("TP_AAX_BUNDLE") + "/Contents/x64/TarnelPelvane.aaxplugin");
  ASSERT_GT(vst3.size(), 1000000u);
  ASSERT_GT(aax.size(), 1000000u);
  const std::vector<fs::path> vst3Options = {"--seconds", "0.1"};
  const std::vector<fs::path> aaxOptions = {"--seconds", "0.1", "--out", "out.wav"};
  // The drive of the folders the hosts run in, for the paths relative to its current folder.
  const std::wstring drive = dir.root_name().wstring();
  ASSERT_EQ(drive.size(), 2u) << planted::Utf8(dir);
  const struct {
    fs::path host, argument, binary;  // the binary in the current folder (and its decoy in exe)
    const std::string *module, *decoy;
    const std::vector<fs::path>* options;
    const char* ok;
    fs::path from = {};  // where in the current folder the host runs
  } cases[] = {
      {vst3Host, "X.vst3", "X.vst3/Contents/x86_64-win/X.vst3", &vst3, &aax, &vst3Options, "vst3-host: ok"},
      {vst3Host, "X.vst3/Contents/x86_64-win/X.vst3", "X.vst3/Contents/x86_64-win/X.vst3", &vst3, &aax,
       &vst3Options, "vst3-host: ok"},
      {vst3Host, "Y.vst3", "Y.vst3", &vst3, &aax, &vst3Options, "vst3-host: ok"},
      {aaxHost, "X.aaxplugin", "X.aaxplugin/Contents/x64/X.aaxplugin", &aax, &vst3, &aaxOptions, "aax-host: ok"},
      {aaxHost, "Y.aaxplugin", "Y.aaxplugin", &aax, &vst3, &aaxOptions, "aax-host: ok"},
      {aaxHost, drive + L"X.aaxplugin", "X.aaxplugin/Contents/x64/X.aaxplugin", &aax, &vst3, &aaxOptions,
       "aax-host: ok"},
      {vst3Host, drive + L".", "X.vst3/Contents/x86_64-win/X.vst3", &vst3, &aax, &vst3Options, "vst3-host: ok",
       "X.vst3"},
      {vst3Host, "X.vst3.", "X.vst3/Contents/x86_64-win/X.vst3", &vst3, &aax, &vst3Options, "vst3-host: ok"},
  };
  int runs = 0;
  for (const auto& c : cases) {
    const std::string what = planted::Utf8(c.host.filename()) + " " + planted::Utf8(c.argument);
    // A folder of each run's own: nothing an earlier run's program may still hold is written again.
    const fs::path work = dir / ("work" + std::to_string(++runs));
    fs::create_directories((work / c.binary).parent_path());
    fs::create_directories((exe / c.binary).parent_path());
    planted::WriteAll(work / c.binary, *c.module);
    planted::WriteAll(exe / c.binary, *c.decoy);
    std::vector<fs::path> argv = {c.host, c.argument};
    argv.insert(argv.end(), c.options->begin(), c.options->end());
    const winrun::Ended r = winrun::RunCaptured(winrun::CommandLine(argv), work / c.from);
    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_NE(r.out.find(c.ok), std::string::npos) << what << ": " << r.out;
  }
}

}  // namespace
