// The aax-host command end to end: its usage, strictly read numbers, and a WAV file written through a
// temporary that replaces the old one only when complete and every check after the render passed, with a
// non-zero exit and the reason on any failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/CommandRun.h"
#include "../support/RefusedCommandLine.h"
#include "../support/ToolTestFolder.h"
#include "FileUtf8.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = FreshToolTestFolder("tp-aax-host-test-");
  return dir;
}
const auto* const gCleanUp = ::testing::AddGlobalTestEnvironment(new ToolTestFolderRemoval(&WorkDir));

using Result = CommandResult;

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs aax-host with the bundle first unless noBundle; shell goes before it (e.g. "ulimit -f 64;").
Result Host(const std::string& args, const std::string& shell = "", bool noBundle = false) {
  const char* host = std::getenv("TP_AAX_HOST");
  const char* bundle = std::getenv("TP_TARNEL_AAX_BUNDLE");
  EXPECT_TRUE(host && bundle);
  return RunCommand(shell + " timeout 300 " + host + " " + (noBundle ? "" : fs::absolute(bundle).string() + " ") + args,
                    (WorkDir() / "stderr.txt").string());
}

int Temporaries() {
  int n = 0;
  for (const auto& e : fs::directory_iterator(WorkDir())) n += fx::IsTemporaryName(e.path().filename().c_str());
  return n;
}

TEST(AaxHostCommand, HelpPrintsTheUsageAndSucceeds) {
  for (const auto& [args, noBundle] : {std::pair{"--help", true}, {"-h", true}, {"--seconds 1 --help", false}}) {
    const Result r = Host(args, "", noBundle);
    EXPECT_EQ(r.status, 0) << args << r.err;
    EXPECT_EQ(r.out.rfind("usage: aax-host BUNDLE", 0), 0u) << args << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
}

// A standard output that takes nothing (a full disk) fails the run with the reason instead of exiting 0; after
// --out was written the line says so.
TEST(AaxHostCommand, AStandardOutputThatTakesNothingFailsTheRun) {
  const std::string out = (WorkDir() / "full.wav").string();
  for (const auto& [args, noBundle] : {std::pair{std::string("--help"), true}, {"--seconds 0.2 --out " + out, false}}) {
    const Result r = Host(args + " >/dev/full", "", noBundle);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("aax-host: cannot write the standard output"), std::string::npos) << args << r.err;
    EXPECT_EQ(r.err.find("; the outputs are written\n") != std::string::npos, !noBundle) << args << r.err;
    EXPECT_EQ(fs::exists(out), !noBundle) << args;
  }
}

// A WAV on standard output, by any name of it or through another descriptor of its pipe, is all the stream
// holds: the report goes to standard error, where it used to be mixed into the WAV. The stream is byte for byte
// the render into a named file. Standard error on the same pipe would take the reasons and assertions printed
// there: refused with exit status 2, and the stream holds only the reason and the usage.
TEST(AaxHostCommand, AWavOnStandardOutputIsAllTheStreamHolds) {
  const std::string named = (WorkDir() / "named.wav").string(), link = (WorkDir() / "stdout-link").string();
  const Result reference = Host("--seconds 0.2 --out " + named);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string wav = FileText(named);
  fs::remove(link);
  fs::create_symlink("/dev/stdout", link);
  const struct {
    std::string out, redirections;
  } cases[] = {{"/dev/stdout", ""}, {"/dev/fd/1", ""}, {link, ""}, {"/dev/fd/3", "3>&1"}};
  for (const auto& c : cases) {
    const std::string args = "--seconds 0.2 --out " + c.out + " " + c.redirections;
    const Result r = Host(args);
    ASSERT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_TRUE(r.out == wav) << args;  // compared, not printed: it is a WAV
    EXPECT_EQ(r.err.rfind("module: ", 0), 0u) << args << ": " << r.err;
    EXPECT_NE(r.err.find("\nwrote " + c.out + "\naax-host: ok\n"), std::string::npos) << args << ": " << r.err;
    // Standard error onto the pipe as well; the braces keep it there past the test's own redirection of it.
    const Result refused = Host(args + " 2>&1; }", "{");
    EXPECT_EQ(refused.status, 2) << args;
    EXPECT_EQ(refused.out.rfind("aax-host: '" + c.out +
                                    "' is the standard error too: its messages would go into the WAV\nusage: aax-host",
                                0),
              0u)
        << args << ": " << refused.out;
  }
  EXPECT_EQ(Temporaries(), 0);
}

// An option given an empty value, and an empty bundle, are bad options: exit 2 naming them, before anything is
// loaded or written, where an empty --out used to be taken as not given. So is another option in a value's
// place, which used to be taken as the output's name.
TEST(AaxHostCommand, AnEmptyValueIsABadOption) {
  const fs::path folder = WorkDir() / "empty-values";
  fs::create_directories(folder);
  const fs::path out = folder / "out.wav";
  const std::string target = " --out " + out.string();
  auto host = [](const std::string& args) { return Host(args); };
  for (const char* option : {"--seconds", "--rate", "--block", "--set", "--out"})
    ExpectEmptyValueRefused(host, "--seconds 0.1" + target + " " + option + " ''", {out}, option);
  ExpectEmptyValueRefused([](const std::string& args) { return Host(args, "", true); }, "'' --seconds 0.1" + target,
                          {out}, "bundle");
  ExpectOptionInAValuesPlaceRefused(
      [](const fs::path& in, const std::string& args) { return Host(args, "cd '" + in.string() + "' &&"); }, folder,
      "--out", "--mono", "--seconds 0.1");
}

// A parameter the plug-in does not have fails the run naming it (exit 1: only the module knows its
// parameters), and a length that makes no frame is a bad option (exit 2), as in vst3-host.
TEST(AaxHostCommand, AnUnknownParameterAndALengthOfNoFrameFailAsInVst3Host) {
  const fs::path folder = WorkDir() / "agreeing";
  fs::create_directories(folder);
  const fs::path out = folder / "out.wav";
  ExpectRefusedAsByEitherHost("aax-host", [](const std::string& args) { return Host(args); }, "--out", out);
}

TEST(AaxHostCommand, NumbersAreReadStrictly) {
  const std::string out = (WorkDir() / "never.wav").string();
  const char* cases[] = {
      "--rate 44100abc", "--seconds 0.5abc", "--block 4294967297", "--set 2=abc", "--set 2=1.5", "--set 2",
      "--seconds 0",     "--seconds 3601",   "--rate 999",         "--block 0",   "--block 512.0", "--seconds",
      "--frobnicate",    "--rate 1536001",
  };
  for (const char* args : cases) {
    const Result r = Host(std::string(args) + " --out " + out);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: aax-host"), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(r.out.find("aax-host: ok"), std::string::npos) << args;
    EXPECT_FALSE(fs::exists(out)) << args;
  }
  const Result none = Host("", "", true);
  EXPECT_EQ(none.status, 2);
}

// --rate takes what the module takes, both ends rendered and written at that rate; a rate beyond either end is
// a usage error that names the range.
TEST(AaxHostCommand, RatesTheModuleTakes) {
  const std::string out = (WorkDir() / "rate.wav").string();
  for (uint32_t rate : {1000u, 1536000u}) {
    const Result r = Host("--seconds 0.01 --rate " + std::to_string(rate) + " --out " + out);
    ASSERT_EQ(r.status, 0) << rate << r.err;
    const std::string wav = FileText(out);
    ASSERT_GE(wav.size(), 44u) << rate;
    uint32_t headerRate = 0, dataBytes = 0;
    std::memcpy(&headerRate, wav.data() + 24, 4);
    std::memcpy(&dataBytes, wav.data() + 40, 4);
    EXPECT_EQ(headerRate, rate);
    EXPECT_EQ(dataBytes, rate / 100 * 2 * 4) << rate;
    fs::remove(out);
  }
  for (const char* rate : {"999", "1536001"}) {
    const Result r = Host(std::string("--seconds 0.01 --rate ") + rate + " --out " + out);
    EXPECT_EQ(r.status, 2) << rate;
    EXPECT_EQ(r.err.rfind("aax-host: --rate must be a whole number from 1000 to 1536000 (the sample rates the plug-in "
                          "takes), not '" + std::string(rate) + "'\nusage: aax-host",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(out)) << rate;
  }
}

TEST(AaxHostCommand, WritesACompleteWavFileOverTheOldOne) {
  const std::string out = (WorkDir() / "render.wav").string();
  std::ofstream(out) << "old";
  const Result r = Host("--seconds 0.5 --block 100 --set 2=0.75 --out " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("aax-host: ok"), std::string::npos) << r.out;
  const std::string wav = FileText(out);
  ASSERT_EQ(wav.size(), 44u + 22050u * 2 * 4);
  EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, wav.data() + 40, 4);
  EXPECT_EQ(dataBytes, 22050u * 2 * 4);
  EXPECT_EQ(Temporaries(), 0);
}

// A full disk, a file-size limit, a folder, a FIFO nobody reads or a length no WAV file can hold: exit 1 with
// the reason, no "ok", and the old file as it was.
TEST(AaxHostCommand, WriteFailuresExitNonZeroAndKeepTheOldFile) {
  const std::string out = (WorkDir() / "kept.wav").string();
  const std::string folder = (WorkDir() / "folder").string();
  fs::create_directories(folder);
  const std::string fifo = (WorkDir() / "fifo.wav").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string args, shell, reason;
  } cases[] = {
      {"--out /dev/full", "", std::strerror(ENOSPC)},
      {"--out " + out, "ulimit -f 64;", std::strerror(EFBIG)},
      {"--out " + folder, "", "folder"},
      {"--out " + fifo, "", "no process is reading"},
      {"--seconds 3600 --rate 384000 --out " + out, "", "cannot hold"},
  };
  for (const Case& c : cases) {
    std::ofstream(out) << "old";
    const Result r = Host("--seconds 1 " + c.args, c.shell);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out.find("aax-host: ok"), std::string::npos) << c.args;
    EXPECT_EQ(FileText(out), "old") << c.args;
    EXPECT_EQ(Temporaries(), 0) << c.args;
  }
  EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A check after the render fails (the chunk restore is refused, the plug-in reports an assertion, the editor
// cannot be attached): exit 1 with the reason, no "ok", and the old file byte for byte. Without a fault the
// same module's run writes the file.
TEST(AaxHostCommand, AFailedCheckAfterTheRenderKeepsTheOldFile) {
  const char* faults = std::getenv("TP_AAX_FAULT_BUNDLE");
  ASSERT_NE(faults, nullptr);
  const std::string out = (WorkDir() / "checked.wav").string();
  const std::string old = std::string("RIFF\0\1\2old", 11);
  struct Case {
    const char* fault;
    std::string reason;
  } cases[] = {
      {"chunk", "chunk restore failed"},
      {"assert", "aax-host: assertion: FaultModule("},
      {"editor", "the editor could not be opened"},
  };
  for (const Case& c : cases) {
    std::ofstream(out, std::ios::binary) << old;
    const Result r = Host(std::string(faults) + " --seconds 0.2 --out " + out, std::string("TP_AAX_FAULT=") + c.fault, true);
    EXPECT_EQ(r.status, 1) << c.fault << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.fault << ": " << r.err;
    EXPECT_EQ(r.out.find("aax-host: ok"), std::string::npos) << c.fault;
    EXPECT_EQ(r.out.find("wrote"), std::string::npos) << c.fault;
    EXPECT_EQ(FileText(out), old) << c.fault;
    EXPECT_EQ(Temporaries(), 0) << c.fault;
  }
  const Result r = Host(std::string(faults) + " --seconds 0.2 --out " + out, "", true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_NE(r.out.find("wrote " + out + "\naax-host: ok\n"), std::string::npos) << r.out;
  EXPECT_EQ(FileText(out).size(), 44u + 8820u * 2 * 4);
}

// Interrupted mid-render, aax-host removes its temporary, keeps the old file and ends by the signal itself,
// as a shell must see to stop a loop. Meanwhile every thread of it blocks the interruptions but the one
// that waits for them.
TEST(AaxHostCommand, AnInterruptedRenderLeavesNothingBehindAndEndsByTheSignal) {
  const fs::path folder = WorkDir() / "interrupted";
  fs::create_directories(folder);
  const std::string out = (folder / "render.wav").string();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::ofstream(out, std::ios::binary) << "old";
    // An hour at 96 kHz: far longer than the test waits.
    const int status = InterruptMidRender(
        {std::getenv("TP_AAX_HOST"), std::getenv("TP_TARNEL_AAX_BUNDLE"), "--seconds", "3600", "--rate", "96000",
         "--out", out},
        folder, 1, sig,
        [&](pid_t pid) {
          const InterruptionMasks masks = ThreadsTakingInterruptions(pid);
          EXPECT_GT(masks.checked, 0) << strsignal(sig) << ": no thread's signal mask could be read";
          EXPECT_EQ(masks.taking, std::vector<std::string>{}) << strsignal(sig);
        });
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << strsignal(sig) << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
    EXPECT_TRUE(TemporariesIn(folder).empty()) << strsignal(sig);
    EXPECT_EQ(FileText(out), "old") << strsignal(sig);
  }
}

}  // namespace
