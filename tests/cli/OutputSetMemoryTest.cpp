// Memory running out anywhere in a run that writes two outputs: whichever allocation fails, the targets are
// either all as they were or all new, and nothing else is left beside them: no temporary, no kept old file.
#include <gtest/gtest.h>

#include <cli/OutputSet.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "../support/CountingAllocator.h"
#include "FileUtf8.h"
#include "OutputFolder.h"

namespace {

namespace fs = std::filesystem;

std::string gRefusedTarget;  // the new output cannot be moved onto it, as onto a file made immutable
bool gLinks = true;

// Called in the steps that must not allocate: it allocates nothing either.
int RefuseChosenSteps(fx::FileStep step, const char* from, const char* to) {
  if (step == fx::FileStep::Link) return gLinks ? 0 : EPERM;
  if (step == fx::FileStep::Remove) return 0;
  const bool fromTemporary = std::strstr(from, ".tmp-") != nullptr;
  return fromTemporary && !gRefusedTarget.empty() && std::strcmp(gRefusedTarget.c_str(), to) == 0 ? EACCES : 0;
}

class OutputSetMemoryTest : public OutputFolderTest {
 protected:
  // One run with the allocation numbered failAt (from 0) failing; -1: none fails. Whether it ran out.
  bool Run(long failAt, bool& committed) {
    committed = false;
    bool ranOut = false;
    tp_test::tAllocationsBeforeFailure = failAt;
    try {
      cli::OutputSet set;
      std::string error;
      FILE* out = set.Open(Path("out.wav"), true, error);
      FILE* state = out ? set.Open(Path("state.bin"), false, error) : nullptr;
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
    bool links;        // second names; without them the old files are renamed aside
    bool outExisted;
  } cases[] = {
      {"commit succeeds", false, true, true},
      {"state refused", true, true, true},
      {"state refused, out new", true, true, false},
      {"no second names, commit succeeds", false, false, true},
      {"no second names, state refused", true, false, true},
  };
  fx::SetFileStepCheck(&RefuseChosenSteps);
  for (const auto& c : cases) {
    gLinks = c.links;
    gRefusedTarget = c.refuseState ? Path("state.bin") : std::string();
    long ranOut = 0;
    for (long failAt = 0;; ++failAt) {
      for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
      if (c.outExisted) Write(Path("out.wav"), "old out");
      Write(Path("state.bin"), "old state");
      const std::string before = Listing();
      bool committed = false;
      const bool out = Run(failAt, committed);
      ranOut += out;
      // All new, with nothing beside them; or all as they were.
      const bool isNew = Read(Path("state.bin")) == "new state" && Read(Path("out.wav")) == "new out" &&
                         Listing() == "out.wav state.bin";
      const bool isOld = Read(Path("state.bin")) == "old state" && fs::exists(dir / "out.wav") == c.outExisted &&
                         (!c.outExisted || Read(Path("out.wav")) == "old out") && Listing() == before;
      const bool right = (isNew || isOld) && committed == isNew && !(isNew && c.refuseState);
      // The first run that leaves it wrong says all; the runs after it would only repeat it.
      EXPECT_TRUE(right) << c.what << ", allocation " << failAt << (out ? " failed" : " (none failed)")
                         << ": committed " << committed << ", folder holds '" << Listing() << "', state.bin '"
                         << Read(Path("state.bin")) << "', out.wav '" << Read(Path("out.wav")) << "'";
      if (!right || !out) break;  // without a failure: every allocation of the run has been failed in turn
    }
    EXPECT_GT(ranOut, 10) << c.what << ": the run allocates, so some of its allocations must have failed";
  }
  gRefusedTarget.clear();
  gLinks = true;
}

}  // namespace
