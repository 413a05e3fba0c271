// Captured runs under wine (CommandRunWin.h): a run is not hindered by a program an earlier one left running
// with its standard handles, and a run that cannot be set up or started fails the test with the reason.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "CommandRunWin.h"
#include "PlantedFiles.h"

namespace {

namespace fs = std::filesystem;

fs::path Program() {
  wchar_t self[MAX_PATH];
  EXPECT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  return fs::path(self).parent_path() / "tp_captured_program.exe";
}

// wine's desktop process, started by the first program of a wineserver that needs a window, keeps the standard
// handles that program had for as long as it lives: the helper's copy stands in for it.
TEST(CommandRunWinTest, ARunLeftRunningHindersNeitherALaterRunNorTheFoldersRemoval) {
  const fs::path program = Program();
  std::optional<planted::TempFolder> folder(std::in_place, "tp-command-run");
  const winrun::Ended first = winrun::RunCaptured(
      winrun::CommandLine({program, "leave-running", std::to_wstring(GetCurrentProcessId())}), folder->path());
  ASSERT_EQ(first.status, 0) << first.err;
  const HANDLE left = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul("0" + first.out));
  ASSERT_NE(left, nullptr) << "'" << first.out << "': error " << GetLastError();

  const winrun::Ended second =
      winrun::RunCaptured(winrun::CommandLine({program, "print", "to out", "to err"}), folder->path());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "to out\n");
  EXPECT_EQ(second.err, "to err\n");
  EXPECT_EQ(planted::Listing(folder->path()), "");
  const fs::path removed = folder->path();
  folder.reset();
  EXPECT_FALSE(fs::exists(removed)) << planted::Utf8(removed);
  EXPECT_EQ(WaitForSingleObject(left, 0), WAIT_TIMEOUT) << "the copy ended before the checks were made";

  TerminateProcess(left, 1);
  WaitForSingleObject(left, 60000);
  CloseHandle(left);
}

// The temporary folder, which the capture files are made in, names no folder; then a program that is missing.
TEST(CommandRunWinTest, ARunThatCannotBeSetUpOrStartedFailsWithTheReason) {
  const planted::TempFolder folder("tp-command-run");
  wchar_t old[MAX_PATH + 1];
  const DWORD oldLength = GetEnvironmentVariableW(L"TMP", old, MAX_PATH + 1);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", (folder.path() / "missing").c_str()));
  EXPECT_NONFATAL_FAILURE(winrun::RunCaptured(winrun::CommandLine({Program(), "print", "a", "b"})),
                          "CreateFileW failed (error 3)");
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", oldLength > 0 && oldLength <= MAX_PATH ? old : nullptr));
  EXPECT_NONFATAL_FAILURE(winrun::RunCaptured(winrun::CommandLine({folder.path() / "missing.exe"})),
                          "CreateProcessW failed (error 2)");
}

}  // namespace
