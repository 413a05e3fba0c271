// The command-line tools when memory runs out: under address-space limits from where they just load to where
// they just succeed, each ends by exiting, with 0 or with 1 and the reason, never by an uncaught exception
// (an abort); a run that fails keeps the old targets, and no run leaves anything beside them: no temporary,
// no kept copy of an old target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../support/CommandRun.h"
#include "../support/PrivateSettings.h"  // the tools' instances keep their preferences there, not in the user's
#include "../support/ToolInputs.h"
#include "OutputFolder.h"

namespace {

using ToolsOutOfMemoryTest = OutputFolderTest;

TEST_F(ToolsOutOfMemoryTest, NoToolEndsByAnExceptionWhenMemoryRunsOut) {
  const std::string in = Path("in.wav"), out = Path("out.wav"), state = Path("state.bin");
  WriteMonoSineWav(in, 44100 / 2);
  struct Tool {
    const char* name;
    std::string command;
    std::vector<std::string> targets;
  };
  std::vector<Tool> tools = {
      {"tarnel-render", std::string(std::getenv("TP_TARNEL_RENDER")) + " --in " + in + " --out " + out +
                            " --state-out " + state, {out, state}},
      {"vst3-host", std::string(std::getenv("TP_VST3_HOST")) + " " + std::getenv("TP_VST3_BUNDLE") +
                        " --seconds 3 --save-state " + state, {state}},
  };
  if (std::getenv("TP_AAX_HOST"))
    tools.push_back({"aax-host", std::string(std::getenv("TP_AAX_HOST")) + " " + std::getenv("TP_AAX_BUNDLE") +
                                     " --seconds 1 --out " + out, {out}});
  // What the folder may hold after any run: the input, the tools' error output and the targets.
  std::set<std::string> allowed = {"in.wav", "stderr.txt"};
  for (const Tool& tool : tools)
    for (const std::string& t : tool.targets) allowed.insert(std::filesystem::path(t).filename().string());
  // The runs in which each tool got past the loader; a tool that never did was not checked at all.
  std::vector<int> ran(tools.size(), 0);
  // In KiB; below about 11 MiB the loader itself fails to map the tools' libraries.
  const int limits[] = {12000, 14000, 16000, 20000, 24000, 28000};
  for (int limit : limits) {
    for (size_t i = 0; i < tools.size(); ++i) {
      const Tool& tool = tools[i];
      const std::string what = std::string(tool.name) + " within " + std::to_string(limit) + " KiB";
      for (const std::string& t : tool.targets) Write(t, "old");
      const CommandResult r =
          RunCommand("ulimit -v " + std::to_string(limit) + "; exec timeout 300 " + tool.command + " >/dev/null",
                     Path("stderr.txt"));
      // The loader refusing the tool's libraries is before any code of the tool runs.
      if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
      ++ran[i];
      ASSERT_TRUE(r.status == 0 || r.status == 1) << what << ": status " << r.status << "\n" << r.err;
      if (r.status == 1) {
        EXPECT_FALSE(r.err.empty()) << what << ": no reason given";
      }
      for (const std::string& t : tool.targets) EXPECT_EQ(Read(t) == "old", r.status == 1) << what << " " << t;
      // Anything else (a temporary, an old target kept under another name) is reported once and removed, so
      // that each run is judged by what it left itself.
      std::vector<std::filesystem::path> left;
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (!allowed.count(e.path().filename().string())) left.push_back(e.path());
      for (const auto& p : left) {
        ADD_FAILURE() << what << " left " << p.filename();
        std::filesystem::remove_all(p);
      }
    }
  }
  if (std::all_of(ran.begin(), ran.end(), [](int n) { return n == 0; }))
    GTEST_SKIP() << "the loader maps no tool's libraries within " << limits[std::size(limits) - 1] << " KiB here";
  for (size_t i = 0; i < tools.size(); ++i)
    EXPECT_GT(ran[i], 0) << tools[i].name << " never got past the loader, so it was never checked";
}

}  // namespace
