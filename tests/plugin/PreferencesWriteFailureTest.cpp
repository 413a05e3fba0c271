// Write failures on a POSIX system: a file-size limit makes every write beyond it fail, even for root.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DisplayPreferences.h"

namespace {

namespace fs = std::filesystem;

TEST(PreferencesWriteFailure, FailedSaveKeepsThePreviousFileAndLeavesNoTemporary) {
  const fs::path dir = fs::temp_directory_path() / "tp-prefs-write-failure";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string old = R"({"dark":2,"dbRange":-90,"tilt":1.5})";
  std::ofstream(dir / "preferences.json", std::ios::binary) << old;

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // While ignored, SIGXFSZ does not kill the process, so a write past the limit fails and returns
  // an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // Eight bytes is shorter than any preferences text, so the temporary can never be completely
  // written.
  tiny.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const bool saved_ok = Preferences::Save(dir.string(), DisplayPreferences{1, -3.25, -60});
  // The limit and the handler are restored before any expectation runs, so the test framework's
  // own output is not cut short by the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved_ok);
  std::ifstream f(dir / "preferences.json", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), old);
  int entries = 0;
  // Every entry is counted, whatever its kind, so any leftover temporary makes the count exceed
  // one.
  for (const auto& e : fs::directory_iterator(dir)) entries += 1 + 0 * e.is_regular_file();
  EXPECT_EQ(entries, 1);
  fs::remove_all(dir);
}

}  // namespace
