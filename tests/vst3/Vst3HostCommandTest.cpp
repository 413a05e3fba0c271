// The vst3-host command end to end over the plug-in's bundle: its usage, strictly read numbers, and the
// --save-state file written through a temporary that replaces the old one only when the whole run passed,
// with exit 1 and the reason on any failure and the old file kept; an interrupted run ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/CommandRun.h"
#include "../support/RefusedCommandLine.h"
#include "../support/ToolTestFolder.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = FreshToolTestFolder("tp-vst3-host-test-");
  return dir;
}
const auto* const gCleanUp = ::testing::AddGlobalTestEnvironment(new ToolTestFolderRemoval(&WorkDir));

using Result = CommandResult;

const char* HostPath() {
  const char* host = std::getenv("TP_VST3_HOST");
  EXPECT_NE(host, nullptr);
  return host ? host : "false";
}
const char* BundlePath() {
  const char* bundle = std::getenv("TP_TARNEL_BUNDLE");
  EXPECT_NE(bundle, nullptr);
  return bundle ? bundle : "";
}

// The command line that runs vst3-host with the bundle first unless noBundle.
std::string HostCommand(const std::string& args, bool noBundle = false) {
  return std::string("timeout 300 ") + HostPath() + " " + (noBundle ? "" : fs::absolute(BundlePath()).string() + " ") +
         args;
}

Result Host(const std::string& args, bool noBundle = false) {
  return RunCommand(HostCommand(args, noBundle), (WorkDir() / "stderr.txt").string());
}

std::string FileText(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(Vst3HostCommand, HelpPrintsTheUsageAndSucceeds) {
  for (const auto& [args, noBundle] : {std::pair{"--help", true}, {"-h", true}, {"--seconds 1 --help", false}}) {
    const Result r = Host(args, noBundle);
    EXPECT_EQ(r.status, 0) << args << r.err;
    EXPECT_EQ(r.out.rfind("usage: vst3-host BUNDLE", 0), 0u) << args << r.out;
    EXPECT_TRUE(r.err.empty()) << args << r.err;
  }
  // A standard output that takes nothing (a full disk) fails the run with the reason.
  const Result full = Host("--help >/dev/full", true);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("vst3-host: cannot write the standard output"), std::string::npos) << full.err;
}

// A command line the tool cannot take exits 2 with the reason and the usage, before anything is loaded or
// written.
TEST(Vst3HostCommand, BadCommandLinesExitTwoWithTheUsage) {
  const fs::path state = WorkDir() / "never.bin";
  const struct {
    std::string args;
    const char* reason;
  } cases[] = {
      {"--rate 48000abc", "--rate must be"},     {"--rate 0", "--rate must be"},
      {"--rate inf", "--rate must be"},          {"--seconds 0.5s", "--seconds must be"},
      {"--seconds 0", "--seconds must be"},      {"--seconds 3601", "--seconds must be"},
      {"--seconds", "needs a number of seconds"}, {"--block 0", "--block must be"},
      {"--block 512.0", "--block must be"},      {"--block 65537", "--block must be"},
      {"--set 4=1.5", "--set takes ID=VALUE"},   {"--set 4", "--set takes ID=VALUE"},
      {"--set 0x4=0.5", "--set takes ID=VALUE"}, {"--set 4294967296=0", "--set takes ID=VALUE"},
      {"--frobnicate", "unknown option"},        {"--rate 1 --seconds 0.5", "not even one frame"},
      {"--no-state", "--no-state skips"},
  };
  for (const auto& c : cases) {
    const Result r = Host("--save-state " + state.string() + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err.rfind("vst3-host: ", 0), 0u) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find("\nusage: vst3-host BUNDLE"), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args << ": " << r.out;
    EXPECT_FALSE(fs::exists(state)) << c.args;
  }
  for (const char* args : {"", "--seconds 1"}) {
    const Result r = Host(args, true);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: vst3-host"), std::string::npos) << args << r.err;
  }
}

// An option given an empty value, and an empty bundle, are bad options: exit 2 naming them, before anything is
// loaded or written, where an empty --host-name used to be taken as given. So is another option in a value's
// place, which used to be taken as the state file's name.
TEST(Vst3HostCommand, AnEmptyValueIsABadOption) {
  const fs::path folder = WorkDir() / "empty-values";
  fs::create_directories(folder);
  const fs::path state = folder / "state.bin";
  const std::string target = " --save-state " + state.string();
  auto host = [](const std::string& args) { return Host(args); };
  for (const char* option : {"--rate", "--block", "--seconds", "--set", "--host-name", "--save-state"})
    ExpectEmptyValueRefused(host, "--seconds 0.1" + target + " " + option + " ''", {state}, option);
  ExpectEmptyValueRefused([](const std::string& args) { return Host(args, true); }, "'' --seconds 0.1" + target,
                          {state}, "bundle");
  ExpectOptionInAValuesPlaceRefused(
      [](const fs::path& in, const std::string& args) {
        return RunCommand("cd '" + in.string() + "' && " + HostCommand(args), (WorkDir() / "stderr.txt").string());
      },
      folder, "--save-state", "--no-state", "--seconds 0.1");
}

// A parameter the plug-in does not have fails the run naming it (exit 1: only the module knows its
// parameters), and a length that makes no frame is a bad option (exit 2), as in aax-host.
TEST(Vst3HostCommand, AnUnknownParameterAndALengthOfNoFrameFailAsInAaxHost) {
  const fs::path folder = WorkDir() / "agreeing";
  fs::create_directories(folder);
  const fs::path state = folder / "state.bin";
  ExpectRefusedAsByEitherHost("vst3-host", [](const std::string& args) { return Host(args); }, "--save-state", state);
}

// A process call that fails is named with its result and the block, and says whether the plug-in ran out of
// memory.
TEST(Vst3HostCommand, AFailedProcessCallIsNamedWithItsResult) {
  const char* gain = std::getenv("TP_GAIN_BUNDLE");
  ASSERT_NE(gain, nullptr);
  for (const std::string fault : {"out-of-memory", "refuse"}) {
    const std::string command = HostCommand(std::string(gain) + " --seconds 0.1", true);
    const Result r = RunCommand("TP_TEST_GAIN_PROCESS=" + fault + " " + command, (WorkDir() / "stderr.txt").string());
    EXPECT_EQ(r.status, 1) << fault << ": " << r.err;
    EXPECT_EQ(r.err.rfind("vst3-host: render failed: IAudioProcessor::process failed: ", 0), 0u)
        << fault << ": " << r.err;
    EXPECT_EQ(r.err.find(" (the plug-in ran out of memory)") != std::string::npos, fault == "out-of-memory") << r.err;
    EXPECT_NE(r.err.find(" in the block at frame 0\n"), std::string::npos) << fault << ": " << r.err;
    EXPECT_EQ(r.out.find("vst3-host: ok"), std::string::npos) << fault;
  }
}

// The state file replaces the old one only when it was written in full: a file-size limit, a full device or a
// folder as the target exit 1 with the reason and leave the old file and no temporary. A device is written
// straight into.
TEST(Vst3HostCommand, TheStateFileIsWrittenAllOrNone) {
  const fs::path folder = WorkDir() / "state";
  fs::create_directories(folder / "a-folder");
  const fs::path state = folder / "state.bin";
  const struct {
    std::string target, shell;
    int status;
    std::string reason;  // on standard error; empty for a run that succeeds
  } cases[] = {
      {state.string(), "", 0, ""},
      {state.string(), "ulimit -f 0;", 1, std::strerror(EFBIG)},
      {"/dev/full", "", 1, std::strerror(ENOSPC)},
      {(folder / "a-folder").string(), "", 1, "it is a folder"},
      {"/dev/null", "", 0, ""},
  };
  for (const auto& c : cases) {
    std::ofstream(state, std::ios::binary) << "precious old state";
    // Standard error comes through the pipe, which no file-size limit holds back; the summary goes to a
    // file only where no such limit stands.
    const fs::path summaryFile = c.shell.empty() ? folder / "stdout.txt" : fs::path("/dev/null");
    fs::remove(folder / "stdout.txt");
    const Result r = RunCommand("(" + c.shell + " exec " + HostCommand("--seconds 0.1 --save-state " + c.target) +
                                    " 2>&1 >" + summaryFile.string() + ")",
                                (WorkDir() / "stderr.txt").string());
    const std::string summary = FileText(folder / "stdout.txt");
    EXPECT_EQ(r.status, c.status) << c.target << " " << c.shell << ": " << r.out;
    EXPECT_TRUE(TemporariesIn(folder).empty()) << c.target << " " << c.shell;
    EXPECT_TRUE(fs::is_empty(folder / "a-folder")) << c.target;
    if (c.status == 0) {
      EXPECT_TRUE(r.out.empty()) << c.target << ": " << r.out;
      EXPECT_NE(summary.find("\nvst3-host: ok\n"), std::string::npos) << c.target << ": " << summary;
    } else {
      EXPECT_EQ(r.out, "vst3-host: cannot write '" + c.target + "': " + c.reason + "\n") << c.shell;
      EXPECT_EQ(summary.find("vst3-host: ok"), std::string::npos) << c.target;
    }
    if (c.target != state.string() || c.status != 0) {
      EXPECT_EQ(FileText(state), "precious old state") << c.target << " " << c.shell;
      continue;
    }
    // What the summary counted, and a state the plug-in saved: not the old text.
    const size_t at = summary.find("state: ");
    ASSERT_NE(at, std::string::npos) << summary;
    EXPECT_EQ(std::to_string(fs::file_size(state)) + " bytes, round trip identical",
              summary.substr(at + 7, summary.find('\n', at) - at - 7));
    EXPECT_NE(FileText(state), "precious old state");
  }
}

// Interrupted mid-render, the tool removes the state file's temporary, keeps the old file and ends by the
// signal itself, as a shell must see to stop; meanwhile only the thread that waits for the interruptions
// takes them, the module's threads included.
TEST(Vst3HostCommand, AnInterruptedRenderKeepsTheOldStateAndEndsByTheSignal) {
  const fs::path folder = WorkDir() / "interrupted";
  fs::create_directories(folder);
  const fs::path state = folder / "state.bin";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::ofstream(state, std::ios::binary) << "precious old state";
    // Long enough that the render is still going when the signal comes; the temporary is opened right
    // before it.
    BackgroundCommand host({HostPath(), BundlePath(), "--seconds", "120", "--save-state", state.string()},
                           (folder / "stdout.txt").string(), (folder / "stderr.txt").string());
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(WaitUntil([&] { return TemporariesIn(folder).size() == 1 || !host.Running(); }, std::chrono::seconds(120)))
        << strsignal(sig);
    ASSERT_TRUE(host.Running()) << strsignal(sig) << ": ended before the signal\n" << FileText(folder / "stderr.txt");
    const InterruptionMasks masks = ThreadsTakingInterruptions(host.Pid());
    EXPECT_GT(masks.checked, 0) << strsignal(sig) << ": no thread's signal mask could be read";
    EXPECT_EQ(masks.taking, std::vector<std::string>{}) << strsignal(sig);
    ASSERT_TRUE(host.Signal(sig));
    const int status = host.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << strsignal(sig) << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
    EXPECT_TRUE(TemporariesIn(folder).empty()) << strsignal(sig);
    EXPECT_EQ(FileText(state), "precious old state") << strsignal(sig);
    EXPECT_EQ(FileText(folder / "stdout.txt").find("vst3-host: ok"), std::string::npos) << strsignal(sig);
  }
}

}  // namespace
