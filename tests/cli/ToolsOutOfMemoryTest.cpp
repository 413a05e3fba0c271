// The command-line tools when memory runs out: under address-space limits from where they just load to where
// they just succeed, each ends by exiting, with 0 or with 1 and the reason, never by an uncaught exception
// (an abort); a run that fails keeps the old targets and leaves no temporary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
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
  // In KiB; below about 11 MiB the loader itself fails to map the tools' libraries.
  for (int limit : {12000, 14000, 16000, 20000, 24000, 28000}) {
    for (const Tool& tool : tools) {
      const std::string what = std::string(tool.name) + " within " + std::to_string(limit) + " KiB";
      for (const std::string& t : tool.targets) Write(t, "old");
      const CommandResult r =
          RunCommand("ulimit -v " + std::to_string(limit) + "; exec timeout 300 " + tool.command + " >/dev/null",
                     Path("stderr.txt"));
      // The loader refusing the tool's libraries is before any code of the tool runs.
      if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
      ASSERT_TRUE(r.status == 0 || r.status == 1) << what << ": status " << r.status << "\n" << r.err;
      if (r.status == 1) {
        EXPECT_FALSE(r.err.empty()) << what << ": no reason given";
      }
      for (const std::string& t : tool.targets) EXPECT_EQ(Read(t) == "old", r.status == 1) << what << " " << t;
      EXPECT_EQ(Temporaries(), 0) << what;
    }
  }
}

}  // namespace
