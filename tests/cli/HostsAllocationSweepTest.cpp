// The test hosts when one allocation fails: each host is run undisturbed once, then again with each of its
// allocations failing in turn (tests/support/FailingAllocation.c, preloaded). Every run must end by exiting
// 0 or 1, never by a signal or an uncaught exception; a run that says it failed gives the reason and keeps the
// old output with nothing left beside it, and a run that says "ok" wrote what the undisturbed run wrote and
// printed the same summary: a call that failed somewhere must never pass for a working one. The render tool's
// last allocations, after its outputs were committed, are failed the same way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/CommandRun.h"
#include "../support/PlantedFiles.h"
#include "../support/PrivateSettings.h"  // the hosts' instances keep their preferences there, not in the user's
#include "../support/ToolInputs.h"
#include "../support/ToolTestFolder.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = FreshToolTestFolder("tp-hosts-allocation-sweep-");
  return dir;
}
const auto* const gCleanUp = ::testing::AddGlobalTestEnvironment(new ToolTestFolderRemoval(&WorkDir));

// Every allocation up to kEveryAllocationUpTo is failed in a run of its own; past it, a stride picks at most
// kStrideRuns more. A run of either host makes 600 to 750 allocations today, so each of them is failed; the
// bound keeps the test within about two minutes on two busy cores (a run takes some 0.1 s of processor time,
// most of it loading the module) should the hosts grow.
constexpr long kEveryAllocationUpTo = 800;
constexpr long kStrideRuns = 200;

// Files in folder that are neither the output nor the run's own records: temporaries and kept old files.
std::vector<std::string> LeftBeside(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name != "out" && name != "stdout.txt" && name != "stderr.txt" && name != "count.txt") left.push_back(name);
  }
  return left;
}

struct Host {
  const char* name;
  std::vector<std::string> argv;  // up to the output file's name, which each run appends
};

struct RunResult {
  int status = -1;  // the exit status; -1 when it ended otherwise (a signal) or not in time
  std::string out, err;
};

// One run of the command args in folder, with allocation failAt failing (0: none). Started straight, without
// a shell: the sweep makes over a thousand runs.
RunResult RunFailing(std::vector<std::string> args, const fs::path& folder, long failAt) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("LD_PRELOAD=" + std::string(std::getenv("TP_FAILING_ALLOCATION")));
  env.push_back("TP_ALLOCATION_COUNT_FILE=" + (folder / "count.txt").string());
  if (failAt > 0) env.push_back("TP_FAIL_ALLOCATION=" + std::to_string(failAt));
  std::vector<char*> argp, envp;
  for (std::string& a : args) argp.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argp.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string outFile = (folder / "stdout.txt").string(), errFile = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argp[0], &files, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  RunResult r;
  if (spawned != 0) return r;
  int status = 0;
  // A run that hangs is killed after two minutes and counted as wrong.
  if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(120))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return r;
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  // The output's name, which the summary may print, is the same in every folder.
  r.out = planted::ReadAll(outFile);
  const std::string named = (folder / "out").string();
  for (size_t at; (at = r.out.find(named)) != std::string::npos;) r.out.replace(at, named.size(), "OUT");
  r.err = planted::ReadAll(errFile);
  return r;
}

// One run of host in folder, writing folder/out.
RunResult RunHost(const Host& host, const fs::path& folder, long failAt) {
  std::vector<std::string> args = host.argv;
  args.push_back((folder / "out").string());
  return RunFailing(args, folder, failAt);
}

void Sweep(const Host& host) {
  const fs::path base = WorkDir() / host.name;
  fs::create_directories(base);

  // The undisturbed run: what every run that says "ok" must match, and how many allocations a run makes.
  const RunResult clean = RunHost(host, base, 0);
  ASSERT_EQ(clean.status, 0) << host.name << ": " << clean.err;
  ASSERT_NE(clean.out.find(std::string(host.name) + ": ok\n"), std::string::npos) << clean.out;
  const std::string expected = planted::ReadAll(base / "out");
  ASSERT_FALSE(expected.empty()) << host.name;
  const long count = std::atol(planted::ReadAll(base / "count.txt").c_str());
  // Fewer would mean the failing allocator was not there to count them, and the sweep would test nothing.
  ASSERT_GT(count, 100) << host.name << ": allocations counted";

  std::vector<long> failAts;
  const long every = std::min(count, kEveryAllocationUpTo);
  for (long n = 1; n <= every; ++n) failAts.push_back(n);
  const long stride = std::max(1L, (count - every + kStrideRuns - 1) / kStrideRuns);
  for (long n = every + stride; n <= count; n += stride) failAts.push_back(n);

  std::atomic<size_t> next{0};
  std::atomic<long> failed{0};
  std::mutex lock;
  std::vector<std::string> wrong;  // one line per wrong run
  auto work = [&](int worker) {
    const fs::path folder = base / ("worker" + std::to_string(worker));
    fs::create_directories(folder);
    for (size_t i; (i = next.fetch_add(1)) < failAts.size();) {
      const long n = failAts[i];
      for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
      planted::WriteAll(folder / "out", "old output");
      const RunResult r = RunHost(host, folder, n);
      std::string why;
      const std::vector<std::string> left = LeftBeside(folder);
      if (r.status == 1) {
        ++failed;
        if (r.err.empty())
          why = "exit 1 without a reason";
        else if (planted::ReadAll(folder / "out") != "old output")
          why = "exit 1, but the old output was replaced";
        else if (!left.empty())
          why = "exit 1, and " + left.front() + " was left beside the output";
        else if (r.out.find(std::string(host.name) + ": ok") != std::string::npos)
          why = "exit 1 after saying ok";
      } else if (r.status == 0) {
        if (r.out != clean.out)
          why = "exit 0 with another summary:\n" + r.out;
        else if (planted::ReadAll(folder / "out") != expected)
          why = "exit 0 with another output";
        else if (!left.empty())
          why = "exit 0, and " + left.front() + " was left beside the output";
      } else {
        why = "status " + std::to_string(r.status) + " (a signal, an abort or a time-out)";
      }
      if (!why.empty()) {
        std::lock_guard<std::mutex> g(lock);
        wrong.push_back("allocation " + std::to_string(n) + ": " + why + "\n  stderr: " + r.err);
      }
    }
  };
  // The runs are independent, each in a folder of its worker's own.
  const int workers = int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) threads.emplace_back(work, w);
  for (std::thread& t : threads) t.join();

  std::sort(wrong.begin(), wrong.end());
  std::string report;
  for (size_t i = 0; i < std::min<size_t>(wrong.size(), 10); ++i) report += wrong[i] + "\n";
  EXPECT_TRUE(wrong.empty()) << host.name << ": " << wrong.size() << " of " << failAts.size()
                             << " runs went wrong; the first ones:\n"
                             << report;
  // Most allocations are the host's own or the module's, whose failure must fail the run.
  EXPECT_GT(failed.load(), 0) << host.name << ": no run failed; were the allocations failed at all?";
}

TEST(HostsAllocationSweep, Vst3HostNeverSaysOkAfterAFailedCall) {
  Sweep(
      {"vst3-host", {std::getenv("TP_VST3_HOST"), std::getenv("TP_VST3_BUNDLE"), "--seconds", "0.1", "--save-state"}});
}

TEST(HostsAllocationSweep, AaxHostNeverSaysOkAfterAFailedCall) {
  const char* host = std::getenv("TP_AAX_HOST");
  if (!host) GTEST_SKIP() << "this build has no AAX host";
  Sweep({"aax-host", {host, std::getenv("TP_AAX_BUNDLE"), "--seconds", "0.1", "--out"}});
}

// Memory that runs out once the outputs were committed (while the summary is made) leaves them new: the render
// tool then says so. Each of the last allocations of a run fails in turn; whatever the run says must match
// what its targets hold.
TEST(HostsAllocationSweep, RenderToolSaysWhenTheOutputsWereWrittenBeforeMemoryRanOut) {
  const fs::path folder = WorkDir() / "render";
  fs::create_directories(folder);
  const std::string in = (WorkDir() / "in.wav").string();
  WriteMonoSineWav(in, 44100);
  // In-process and with the JSON summary, which is built after the commit.
  const std::string outFile = (folder / "out.wav").string(), stateFile = (folder / "state").string();
  const std::vector<std::string> args = {
      std::getenv("TP_TARNEL_RENDER"), "--direct", "--json", "--in", in, "--out", outFile, "--state-out", stateFile};
  const RunResult clean = RunFailing(args, folder, 0);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string out = planted::ReadAll(outFile), state = planted::ReadAll(stateFile);
  const long count = std::atol(planted::ReadAll(folder / "count.txt").c_str());
  ASSERT_GT(count, 100) << "allocations counted";

  int afterWritten = 0;
  for (long n = std::max(1L, count - 60); n <= count; ++n) {
    planted::WriteAll(outFile, "old output");
    planted::WriteAll(stateFile, "old state");
    const RunResult r = RunFailing(args, folder, n);
    const std::string what = "allocation " + std::to_string(n) + " of " + std::to_string(count) + ": " + r.err;
    ASSERT_TRUE(r.status == 0 || r.status == 1) << what;
    const bool written = r.status == 0 || r.err == "tarnel-render: out of memory after the outputs were written\n";
    afterWritten += r.status == 1 && written;
    EXPECT_EQ(planted::ReadAll(outFile), written ? out : "old output") << what;
    EXPECT_EQ(planted::ReadAll(stateFile), written ? state : "old state") << what;
    EXPECT_EQ(TemporariesIn(folder), std::vector<fs::path>{}) << what;
  }
  EXPECT_GT(afterWritten, 0) << "no run ran out of memory after its outputs were written";
}

}  // namespace
