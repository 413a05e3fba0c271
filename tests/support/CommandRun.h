// A command line run through the shell, for the command-line tools' tests: what it printed and how it ended;
// and a command started in the background, for tests that interrupt it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "FileUtf8.h"

extern char** environ;

struct CommandResult {
  int status;  // the exit code; -1 when the command did not exit by itself
  std::string out;
  std::string err;
};

// Runs cmd with its standard output read here and its standard error sent to errFile, then read back.
inline CommandResult RunCommand(const std::string& cmd, const std::string& errFile) {
  CommandResult r{-1, {}, {}};
  FILE* p = popen((cmd + " 2>" + errFile).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, got);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errFile, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  return r;
}

// Polls until condition holds, for at most the given time; whether it held.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A program run straight (no shell between, so a signal sent to it reaches it), its output to outFile and
// its errors to errFile, with the interrupting signals at their default and unblocked whatever this process
// does with them. In a process group of its own when ownGroup, as a shell's job is: Ctrl-C is then
// SignalGroup, and whatever the group still runs when the test gives up is killed with it.
class BackgroundCommand {
 public:
  BackgroundCommand(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                    bool ownGroup = false)
      : mOwnGroup(ownGroup) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t interruptions, none;
    sigemptyset(&interruptions);
    sigemptyset(&none);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interruptions, sig);
    posix_spawnattr_setsigdefault(&attr, &interruptions);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
      posix_spawnattr_setpgroup(&attr, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    if (posix_spawn(&mPid, args[0], &files, &attr, args.data(), environ) != 0) mPid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
  }
  // One that is still running when the test gives up is killed, never left behind.
  ~BackgroundCommand() {
    if (mPid > 0 && mOwnGroup) kill(-mPid, SIGKILL);
    if (mPid > 0 && !mEnded) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  bool Started() const { return mPid > 0; }
  pid_t Pid() const { return mPid; }
  bool Running() {
    if (mPid <= 0 || mEnded) return false;
    if (waitpid(mPid, &mStatus, WNOHANG) == mPid) mEnded = true;
    return !mEnded;
  }
  bool Signal(int sig) const { return mPid > 0 && !mEnded && kill(mPid, sig) == 0; }
  // To every process of its group, as a terminal sends Ctrl-C to its foreground job.
  bool SignalGroup(int sig) const { return mPid > 0 && mOwnGroup && !mEnded && kill(-mPid, sig) == 0; }
  // The waitpid status once it ended within the deadline; -1 otherwise.
  int Wait(std::chrono::seconds deadline) {
    if (!WaitUntil([&] { return !Running(); }, deadline)) return -1;
    return mEnded ? mStatus : -1;
  }

 private:
  pid_t mPid = -1;
  int mStatus = 0;
  bool mEnded = false;
  bool mOwnGroup = false;
};

// The temporaries (of the writers' own naming) standing in folder.
inline std::vector<std::filesystem::path> TemporariesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (fx::IsTemporaryName(e.path().filename().c_str())) found.push_back(e.path());
  return found;
}

// Waits until `temporaries` stand in folder and one has grown past 64 KiB: a render into that folder is
// under way, every output opened. Whether it got that far.
inline bool WaitForRenderUnderWay(const std::filesystem::path& folder, size_t temporaries) {
  return WaitUntil(
      [&] {
        const auto temps = TemporariesIn(folder);
        std::error_code ec;
        uintmax_t largest = 0;
        for (const auto& t : temps) largest = std::max(largest, std::filesystem::file_size(t, ec));
        return temps.size() == temporaries && largest > 65536;
      },
      std::chrono::seconds(120));
}

// What ThreadsTakingInterruptions read of a process: how many of its threads it judged by their signal masks,
// and those of them that an interruption can stop. An empty list means something only when checked > 0.
struct InterruptionMasks {
  int checked = 0;
  std::vector<std::string> taking;
};

// The threads of process pid that an interruption (SIGINT, SIGTERM or SIGHUP) can stop in whatever they are
// doing: those that do not block all three, by the masks Linux shows under /proc. A thread waiting for them
// in sigwait is not one: Linux unblocks what it waits for while it waits. A thread whose system call or mask
// cannot be read (a kernel that hides it, a process or thread gone) is not judged, nor counted as checked.
inline InterruptionMasks ThreadsTakingInterruptions(pid_t pid) {
  InterruptionMasks masks;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
#ifdef SYS_rt_sigtimedwait  // where there is /proc
    // The system call's number, "running" or "-1"; nothing where it is hidden.
    std::ifstream call(task.path() / "syscall");
    std::string inCall;
    if (!(call >> inCall) || inCall == std::to_string(SYS_rt_sigtimedwait)) continue;
#endif
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
      ++masks.checked;
      for (int sig : {SIGINT, SIGTERM, SIGHUP})
        if (!(blocked >> (sig - 1) & 1)) {
          masks.taking.push_back(task.path().filename().string() + " (" + line + ")");
          break;
        }
    }
  }
  return masks;
}

// Starts a tool that renders into folder, waits until its render is under way (WaitForRenderUnderWay), calls
// underWay with its process id, then sends it sig. How it ended (a waitpid status), or -1 when it did not
// get that far or did not end in time.
inline int InterruptMidRender(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                              size_t temporaries, int sig, const std::function<void(pid_t)>& underWay = {}) {
  BackgroundCommand tool(argv, (folder / "stdout.txt").string(), (folder / "stderr.txt").string());
  if (!tool.Started() || !WaitForRenderUnderWay(folder, temporaries)) return -1;
  if (underWay) underWay(tool.Pid());
  if (!tool.Signal(sig)) return -1;
  return tool.Wait(std::chrono::seconds(60));
}
