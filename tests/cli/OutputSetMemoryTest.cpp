// Memory running out anywhere in a run that writes two outputs: whichever allocation fails, the targets are
// either all as they were or all new, and nothing else is left beside them: no temporary, no kept old file.
#include <gtest/gtest.h>

#include <cli/OutputSet.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../support/CountingAllocator.h"
#include "FileUtf8.h"
#include "OutputFolder.h"

namespace {

namespace fs = std::filesystem;

std::string gRefusedTarget;  // the new output cannot be moved onto it, as onto a file made immutable
bool gLinks = true;

// Called in the steps that must not allocate: it allocates nothing either.
// Without second names there is no swap of names either, as on exFAT through FUSE.
int RefuseChosenSteps(fx::FileStep step, const char* from, const char* to) {
  if (step == fx::FileStep::Link) return gLinks ? 0 : EPERM;
  if (step == fx::FileStep::Remove) return 0;
  if (step == fx::FileStep::Exchange && !gLinks) return ENOTSUP;
  const bool newOutput = step == fx::FileStep::Exchange || std::strstr(from, ".tmp-") != nullptr;
  return newOutput && !gRefusedTarget.empty() && std::strcmp(gRefusedTarget.c_str(), to) == 0 ? EACCES : 0;
}

class OutputSetMemoryTest : public OutputFolderTest {
 protected:
  // One run with the allocation numbered failAt (from 0) failing; -1: none fails. Whether it ran out.
  bool Run(const fs::path& where, long failAt, bool& committed) {
    committed = false;
    bool ranOut = false;
    const std::string outPath = planted::Utf8(where / "out.wav"), statePath = planted::Utf8(where / "state.bin");
    tp_test::tAllocationsBeforeFailure = failAt;
    try {
      cli::OutputSet set;
      std::string error;
      FILE* out = set.Open(outPath, true, error);
      FILE* state = out ? set.Open(statePath, false, error) : nullptr;
      if (out && state) {
        std::fputs("new out", out);
        std::fputs("new state", state);
        committed = set.Commit(error);
      }
    } catch (const std::bad_alloc&) {
      ranOut = true;
    }
    tp_test::tAllocationsBeforeFailure = -1;
    return ranOut;
  }
};

TEST_F(OutputSetMemoryTest, EveryAllocationThatFailsLeavesTheTargetsAllOldOrAllNew) {
  const struct {
    const char* what;
    bool refuseState;  // the rename onto state.bin fails, after out.wav was replaced
    bool links;        // second names and swaps; without them the old files are renamed aside
    bool outExisted;
  } cases[] = {
      {"commit succeeds", false, true, true},
      {"state refused", true, true, true},
      {"state refused, out new", true, true, false},
      {"no second names, commit succeeds", false, false, true},
      {"no second names, state refused", true, false, true},
  };
  // Also in a folder whose path nearly fills the system's limit, where the temporaries and kept names are
  // reached through their folder (POSIX).
  std::vector<fs::path> folders = {dir / "f"};
#ifndef _WIN32
  folders.push_back(DeepFolder(dir, PATH_MAX - 26));
#endif
  fs::create_directories(folders[0]);
  fx::SetFileStepCheck(&RefuseChosenSteps);
  for (const fs::path& where : folders) {
    const std::string at = where == folders[0] ? "" : " (path of " + std::to_string(where.string().size()) + " bytes)";
    for (const auto& c : cases) {
      gLinks = c.links;
      gRefusedTarget = c.refuseState ? planted::Utf8(where / "state.bin") : std::string();
      long ranOut = 0;
      for (long failAt = 0;; ++failAt) {
        // Removed by the framework's own call, which reaches names whose whole path is too long for the system.
        for (const auto& e : fs::directory_iterator(where)) fx::RemoveFileUtf8(planted::Utf8(e.path()).c_str());
        if (c.outExisted) Write(planted::Utf8(where / "out.wav"), "old out");
        Write(planted::Utf8(where / "state.bin"), "old state");
        const std::string before = planted::Listing(where);
        bool committed = false;
        const bool out = Run(where, failAt, committed);
        ranOut += out;
        // All new, with nothing beside them; or all as they were.
        const std::string state = Read(planted::Utf8(where / "state.bin")),
                          outText = fs::exists(where / "out.wav") ? Read(planted::Utf8(where / "out.wav")) : "",
                          listing = planted::Listing(where);
        const bool isNew = state == "new state" && outText == "new out" && listing == "out.wav state.bin";
        const bool isOld = state == "old state" && fs::exists(where / "out.wav") == c.outExisted &&
                           (!c.outExisted || outText == "old out") && listing == before;
        const bool right = (isNew || isOld) && committed == isNew && !(isNew && c.refuseState);
        // The first run that leaves it wrong says all; the runs after it would only repeat it.
        EXPECT_TRUE(right) << c.what << at << ", allocation " << failAt << (out ? " failed" : " (none failed)")
                           << ": committed " << committed << ", folder holds '" << listing << "', state.bin '"
                           << state << "', out.wav '" << outText << "'";
        if (!right || !out) break;  // without a failure: every allocation of the run has been failed in turn
      }
      EXPECT_GT(ranOut, 10) << c.what << at << ": the run allocates, so some of its allocations must have failed";
    }
  }
  gRefusedTarget.clear();
  gLinks = true;
}

}  // namespace
