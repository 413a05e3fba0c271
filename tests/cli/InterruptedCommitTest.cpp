// A SIGTERM that comes while the outputs are moved into place ends the writer by SIGTERM as soon as they all
// are, every time: never an exit status of 0 that lets a shell loop or make go on. The signal is sent at each
// step of the commit in turn, many times each, since the thread that takes it and the one that commits race.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/CommandRun.h"
#include "../support/PlantedFiles.h"

namespace {

namespace fs = std::filesystem;

// Started at once, each in a folder of its own: the runs are quicker so, and race on a busier machine.
constexpr int kRunsPerStep = 20;

class InterruptedCommitTest : public ::testing::Test {
 protected:
  // Starts the writer in a fresh folder over a.bin and b.bin, both old, with SIGTERM before step `step`
  // (0: none).
  std::unique_ptr<BackgroundCommand> Start(const fs::path& folder, const char* mode, int step) {
    fs::remove_all(folder);
    fs::create_directories(folder / "out");
    planted::WriteAll(folder / "out" / "a.bin", "old a");
    planted::WriteAll(folder / "out" / "b.bin", "old b");
    const char* writer = std::getenv("TP_INTERRUPTED_COMMIT");
    return std::make_unique<BackgroundCommand>(
        std::vector<std::string>{writer ? writer : "", std::to_string(step), mode,
                                 planted::Utf8(folder / "out" / "a.bin"), planted::Utf8(folder / "out" / "b.bin")},
        planted::Utf8(folder / "stdout.txt"), planted::Utf8(folder / "stderr.txt"));
  }
  // How the run ended (a waitpid status), -1 when it did not start or did not end in time.
  static int Wait(BackgroundCommand& run) { return run.Started() ? run.Wait(std::chrono::seconds(60)) : -1; }
  // What is wrong with a run's outputs: "" when both targets hold the new output and nothing else is left.
  static std::string WrongOutputs(const fs::path& folder) {
    const std::string listing = planted::Listing(folder / "out");
    if (listing != "a.bin b.bin") return "the folder holds " + listing;
    const std::string a = planted::ReadAll(folder / "out" / "a.bin"), b = planted::ReadAll(folder / "out" / "b.bin");
    if (a != "new" || b != "new") return "a.bin holds '" + a + "', b.bin '" + b + "'";
    return "";
  }

  planted::TempFolder folder{"tp-interrupted-commit"};
  const fs::path& dir = folder.path();
};

// With second names (links) and swaps the old files stay in place until swapped out; without (every link and
// swap refused) they are moved aside first.
TEST_F(InterruptedCommitTest, SigtermAtAnyStepEndsBySigtermWithEveryOutputReplaced) {
  ASSERT_NE(std::getenv("TP_INTERRUPTED_COMMIT"), nullptr);
  for (const char* mode : {"link", "aside"}) {
    SCOPED_TRACE(mode);
    // Uninterrupted, to learn how many steps the commit takes.
    const fs::path plain = dir / "plain";
    const int status = Wait(*Start(plain, mode, 0));
    ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << planted::ReadAll(plain / "stderr.txt");
    ASSERT_EQ(WrongOutputs(plain), "");
    const int steps = std::atoi(planted::ReadAll(plain / "stdout.txt").c_str());
    ASSERT_GE(steps, 2);
    for (int step = 1; step <= steps; ++step) {
      std::vector<std::unique_ptr<BackgroundCommand>> runs;
      for (int i = 0; i < kRunsPerStep; ++i) runs.push_back(Start(dir / std::to_string(i), mode, step));
      int wrong = 0;
      std::string first;
      for (int i = 0; i < kRunsPerStep; ++i) {
        const fs::path at = dir / std::to_string(i);
        const int ended = Wait(*runs[size_t(i)]);
        std::string what;
        if (ended < 0) {
          what = "did not end in time";
        } else if (!WIFSIGNALED(ended) || WTERMSIG(ended) != SIGTERM) {
          what = WIFEXITED(ended) ? "exited with " + std::to_string(WEXITSTATUS(ended)) + ": " +
                                        planted::ReadAll(at / "stderr.txt")
                                  : "ended by signal " + std::to_string(WTERMSIG(ended));
        }
        const std::string outputs = WrongOutputs(at);
        if (!outputs.empty()) what += (what.empty() ? "" : "; ") + outputs;
        // Killed, it cannot say so by its exit status: a sanitizer's report shows only here.
        const std::string said = planted::ReadAll(at / "stderr.txt");
        if (what.empty() && !said.empty()) what = "it said: " + said;
        if (!what.empty() && wrong++ == 0) first = "run " + std::to_string(i + 1) + " " + what;
      }
      EXPECT_EQ(wrong, 0) << "SIGTERM before step " << step << " of " << steps << ": " << wrong << " of "
                          << kRunsPerStep << " runs wrong, the first: " << first;
    }
  }
}

}  // namespace
