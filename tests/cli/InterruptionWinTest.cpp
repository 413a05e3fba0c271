// An interrupted writer on Windows: Ctrl-C removes its temporaries, keeps its targets and ends it with 130,
// as SIGINT ends it on POSIX, and leaves the console as it found it, showing what the writer printed. The event
// goes to every process of this test's own console.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/CommandRunWin.h"
#include "../support/ConsoleScreen_win.h"
#include "OutputFolder.h"

namespace {

namespace fs = std::filesystem;

using InterruptionWinTest = OutputFolderTest;

BOOL WINAPI StayAlive(DWORD) { return TRUE; }

TEST_F(InterruptionWinTest, CtrlCRemovesTheTemporariesAndEndsWith130) {
  Write(Path("a.bin"), "old a");
  // A console of its own, so the event reaches only this test and its writer; the test lives on.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  ASSERT_TRUE(SetConsoleCtrlHandler(&StayAlive, TRUE));
  // Not UTF-8, which the writer sets for its run.
  if (GetConsoleOutputCP() == CP_UTF8) {
    ASSERT_TRUE(SetConsoleOutputCP(437));
  }
  const UINT codePage = GetConsoleOutputCP();
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const fs::path writer = fs::path(self).parent_path() / "cli_interrupted_writer.exe";
  winrun::Started started(winrun::CommandLine({writer, dir / "a.bin", dir / "b.bin"}), STARTUPINFOW{}, {});
  ASSERT_TRUE(started.Running()) << started.Error();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Temporaries() < 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Temporaries(), 2);
  EXPECT_EQ(ConsoleScreen().find(L"writing 2 outputs"), std::wstring::npos) << "held for the console until the end";
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(started.Wait(60000), 130);
  EXPECT_EQ(GetConsoleOutputCP(), codePage) << "the console's code page is put back";
  EXPECT_NE(ConsoleScreen().find(L"writing 2 outputs"), std::wstring::npos) << "what was held for the console is shown";
  EXPECT_EQ(Temporaries(), 0);
  EXPECT_EQ(Listing(), "a.bin");
  EXPECT_EQ(Read(Path("a.bin")), "old a");
}

}  // namespace
