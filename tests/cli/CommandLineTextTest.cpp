// Names beyond ASCII through the test hosts' command lines: an output named with an accent or in another
// script, and a bundle in a folder named so, are written and printed as given. On Windows the hosts are started
// with a UTF-16 command line, as a shell there starts them, and an argument that no UTF-8 name can stand for is
// refused; on POSIX the arguments are bytes, and a name that is no UTF-8 at all is taken as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/PlantedFiles.h"

#ifdef _WIN32
#include <windows.h>

#include "../support/CommandRunWin.h"
#include "../support/ConsoleScreen_win.h"
#else
#include <sys/wait.h>

#include "../support/CommandRun.h"
#endif

namespace {

namespace fs = std::filesystem;

// A path the build gave in the environment (UTF-8, maybe relative to the test's working folder).
fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  EXPECT_NE(value, nullptr) << name;
  return fs::absolute(planted::FromUtf8(value ? value : ""));
}

#ifdef _WIN32
using Ended = winrun::Ended;

// Runs argv, started with a UTF-16 command line, its output and errors captured in files of their own (the
// folder is for POSIX's); how it ended.
Ended RunHost(const std::vector<fs::path>& argv, const fs::path&) {
  return winrun::RunCaptured(winrun::CommandLine(argv));
}
#else
struct Ended {
  int status = -1;  // the exit code; -1 when it did not end in time or could not be started
  std::string out, err;
};

// Runs argv, its output and errors into files in folder; how it ended.
Ended RunHost(const std::vector<fs::path>& argv, const fs::path& folder) {
  Ended ended;
  const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
  std::vector<std::string> args;
  for (const fs::path& a : argv) args.push_back(a.string());
  BackgroundCommand command(args, out.string(), err.string());
  EXPECT_TRUE(command.Started());
  const int st = command.Wait(std::chrono::seconds(300));
  if (st != -1 && WIFEXITED(st)) ended.status = WEXITSTATUS(st);
  ended.out = planted::ReadAll(out);
  ended.err = planted::ReadAll(err);
  fs::remove(out);
  fs::remove(err);
  return ended;
}
#endif

class CommandLineText : public ::testing::Test {
 protected:
  // A copy of a bundle in a folder of the given name.
  fs::path BundleIn(const fs::path& folderName, const char* environment) {
    const fs::path original = FromEnvironment(environment);
    const fs::path copy = bundles.path() / folderName / original.filename();
    if (!fs::exists(copy)) {
      fs::create_directories(copy.parent_path());
      fs::copy(original, copy, fs::copy_options::recursive);
    }
    return copy;
  }

  planted::TempFolder bundles{"tp-command-line-bundles"};
};

// Each tool writes its output under the name given, nothing else beside it, and prints the bundle's path and
// the output's name (where it names it) as given, byte for byte.
TEST_F(CommandLineText, NamesBeyondAsciiAreWrittenAndPrintedAsGiven) {
  const fs::path musica = u8"M\u00fasica";
  struct Case {
    const char* host;
    fs::path bundle;
    const char* option;
    fs::path name;
    bool printsName;
  };
  std::vector<Case> cases = {
      {"TP_AAX_HOST", FromEnvironment("TP_AAX_BUNDLE"), "--out", u8"\u00e9.wav", true},
      {"TP_AAX_HOST", BundleIn(musica, "TP_AAX_BUNDLE"), "--out", u8"\u4e2d.wav", true},
      {"TP_VST3_HOST", BundleIn(musica, "TP_VST3_BUNDLE"), "--save-state", u8"\u00df.bin", false},
  };
#ifndef _WIN32
  // Bytes that are no UTF-8 (Latin-1 "Música", a lone 0xFF): a POSIX name is bytes.
  const fs::path latin1 = std::string("M\xfasica");
  cases.push_back({"TP_AAX_HOST", BundleIn(latin1, "TP_AAX_BUNDLE"), "--out", std::string("\xff.wav"), true});
  cases.push_back({"TP_VST3_HOST", BundleIn(latin1, "TP_VST3_BUNDLE"), "--save-state", std::string("\xff.bin"), false});
#endif
  for (const Case& c : cases) {
    const std::string what = planted::Utf8(c.bundle) + " " + c.option + " " + planted::Utf8(c.name);
    planted::TempFolder folder("tp-command-line-text");
    const fs::path output = folder.path() / c.name;
    const Ended r = RunHost({FromEnvironment(c.host), c.bundle, "--seconds", "0.1", c.option, output}, folder.path());
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
    EXPECT_EQ(planted::Listing(folder.path()), planted::Utf8(c.name)) << what;
    EXPECT_GT(fs::is_regular_file(output) ? fs::file_size(output) : 0, 0u) << what;
    EXPECT_NE(r.out.find(planted::Utf8(c.bundle)), std::string::npos) << what << "\n" << r.out;
    if (c.printsName) {
      EXPECT_NE(r.out.find("wrote " + planted::Utf8(output) + "\n"), std::string::npos) << what << "\n" << r.out;
    }
    EXPECT_EQ(r.err, "") << what;
  }
}

#ifdef _WIN32
// A surrogate without its pair has no UTF-8 form and would name another file: a usage error that says which
// argument, and nothing is written.
TEST_F(CommandLineText, AnArgumentThatIsNoUnicodeTextIsAUsageError) {
  for (const std::wstring& name : {std::wstring{L'\xd800', L'.', L'w', L'a', L'v'}, std::wstring{L'a', L'\xdc00'}}) {
    planted::TempFolder folder("tp-command-line-text");
    const Ended r = RunHost({FromEnvironment("TP_AAX_HOST"), FromEnvironment("TP_AAX_BUNDLE"), "--out",
                             folder.path() / name, "--seconds", "0.1"},
                            folder.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("aax-host: argument 3 is no Unicode text", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: aax-host BUNDLE"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(planted::Listing(folder.path()), "");
  }
}

// A name printed into a console shows there as it was given: the console reads the tool's UTF-8, whatever
// its own code page.
TEST_F(CommandLineText, AConsoleShowsTheNamesAsGiven) {
  // A console of the test's own, which the tool inherits; the test's own output stays where it went.
  FreeConsole();
  if (!AllocConsole()) GTEST_SKIP() << "no console can be made here (error " << GetLastError() << ")";
  const UINT codePage = GetConsoleOutputCP();
  planted::TempFolder folder("tp-command-line-text");
  const fs::path output = folder.path() / u8"\u00e9\u4e2d.wav";
  winrun::Started host(winrun::CommandLine({FromEnvironment("TP_AAX_HOST"), FromEnvironment("TP_AAX_BUNDLE"),
                                            "--seconds", "0.1", "--out", output}),
                       STARTUPINFOW{}, {});
  ASSERT_TRUE(host.Running()) << host.Error();
  const int code = host.Wait(300000);
  const std::wstring shown = ConsoleScreen();
  ASSERT_FALSE(shown.empty()) << GetLastError();
  EXPECT_EQ(code, 0);
  EXPECT_NE(shown.find(L"wrote " + output.wstring()), std::wstring::npos) << planted::Utf8(fs::path(shown));
  EXPECT_EQ(GetConsoleOutputCP(), codePage) << "the console's code page is put back";
  EXPECT_EQ(planted::Listing(folder.path()), planted::Utf8(output.filename()));
  FreeConsole();
}
#endif

}  // namespace
