/*
 * Tests for reading and saving the display preferences file: defaults on a first start, keys that
 * are usable, wrongly typed, out of range or unreadable, the decimal parser and tilt limits, a
 * FIFO or an oversized file in place of the file, the exact compact text Save writes, and Save's
 * refusal to replace or follow anything that is not a regular file. The PreferencesFile fixture
 * gives each test its own folder named after it, empties it before and after, and its Write and
 * Read work on preferences.json inside it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <future>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "../support/PlantedFiles.h"
#include "DisplayPreferences.h"
#include "UserFiles.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class PreferencesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps tests of one program apart; the folder is removed first so that
    // whatever an earlier run left there cannot be read as this test's file.
    dir = fs::temp_directory_path() /
          ("tp-prefs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // Permissions come back before removal so that a folder left without them can still be
    // emptied; the error code keeps TearDown from throwing when the folder is already gone.
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  void Write(const std::string& text) {
    fs::create_directories(dir);
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(dir / "preferences.json", std::ios::binary) << text;
  }
  std::string Read() {
    std::ifstream f(dir / "preferences.json", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path dir;
};

TEST_F(PreferencesFile, FirstStartCreatesTheFolderAndGivesDefaults) {
  // The folder does not exist yet: Load is expected to create it and to return the defaults.
  const DisplayPreferences p = Preferences::Load(dir.string());
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(p.dark, 0);
  EXPECT_EQ(p.tilt, 0.0);
  EXPECT_EQ(p.dbRange, -120);
}

TEST_F(PreferencesFile, ReadsUsableKeysAndKeepsDefaultsForTheRest) {
  struct Case {
    const char* text;
    int dark;
    double tilt;
    int dbRange;
  } cases[] = {
      {R"({"dark":2,"tilt":-4.5,"dbRange":-90})", 2, -4.5, -90},
      {R"({"tilt":3})", 0, 3.0, -120},
      {R"({"dark":"2","tilt":true})", 0, 0.0, -120},
      {R"({"dark":1.7})", 1, 0.0, -120},
      // Values outside the page's ranges come to the nearest end.
      {R"({"dark":-1.7})", 0, 0.0, -120},
      {R"({"dark":true,"dbRange":false})", 1, 0.0, -12},
      {R"({"tilt":1e308,"dbRange":-90.9})", 0, 12.0, -90},
      {R"({"tilt":-50,"dark":3})", 2, -12.0, -120},
      {"", 0, 0.0, -120},
      {"not json", 0, 0.0, -120},
      {"[1,2,3]", 0, 0.0, -120},
      {R"({"dark":2} trailing)", 0, 0.0, -120},
      // Out of range numbers saturate instead of overflowing, then clamp.
      {R"({"dark":1e300,"dbRange":-1e300})", 2, 0.0, -200},
      {R"({"dark":4294967297,"dbRange":-9223372036854775808})", 2, 0.0, -200},
      {R"({"dark":18446744073709551615})", 2, 0.0, -120},
      // A number the parser cannot hold makes the text unreadable as a whole.
      {R"({"dark":2,"tilt":1e400})", 0, 0.0, -120},
  };
  // Each case overwrites the same file, and Load reads it anew. For example,
  // {"dark":true,"dbRange":false} reads true as 1 and false as 0, which clamps to -12, the top of
  // the dbRange range; "dbRange":-90.9 truncates to -90.
  for (const Case& c : cases) {
    Write(c.text);
    const DisplayPreferences p = Preferences::Load(dir.string());
    EXPECT_EQ(p.dark, c.dark) << c.text;
    EXPECT_EQ(p.tilt, c.tilt) << c.text;
    EXPECT_EQ(p.dbRange, c.dbRange) << c.text;
  }
}

TEST(Preferences, DecimalTextsAndTiltRanges) {
  struct Case {
    const char* text;
    double value;  // NaN: beyond a double
  } cases[] = {
      {"-4.5", -4.5}, {"  +3.25e1x", 32.5}, {"\t.5", 0.5}, {"abc", 0.0}, {"", 0.0}, {"-", 0.0},
      {"4,5", 4.0},   {"1e999", NAN},      {"-0", -0.0},
  };
  for (const Case& c : cases) {
    // Leading blanks and a plus sign are taken, and reading stops at the first byte that is not
    // part of a number: "4,5" gives 4. No number gives 0.0, and overflow gives NaN. EXPECT_EQ
    // treats -0.0 and 0.0 as equal, so the sign of "-0" is not checked here.
    const double v = Preferences::ParseDecimal(c.text);
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(v)) << c.text;
    else EXPECT_EQ(v, c.value) << c.text;
  }
  DisplayPreferences p;
  Preferences::TakeTilt(p, 3.5);
  EXPECT_EQ(p.tilt, 3.5);
  // A value that is not finite is ignored and the previous tilt of 3.5 stays, while a finite value
  // beyond the range is clamped to its end.
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    Preferences::TakeTilt(p, bad);
    EXPECT_EQ(p.tilt, 3.5);
  }
  Preferences::TakeTilt(p, 1e308);
  EXPECT_EQ(p.tilt, Preferences::kMaxTilt);
  // Clamped brings INT_MAX down to dark 2 and INT_MIN up to kMinDbRange, but a tilt of -INFINITY
  // becomes 0.0 rather than an end of the range.
  const DisplayPreferences c = Preferences::Clamped(DisplayPreferences{INT_MAX, -INFINITY, INT_MIN});
  EXPECT_EQ(c.dark, 2);
  EXPECT_EQ(c.tilt, 0.0);
  EXPECT_EQ(c.dbRange, Preferences::kMinDbRange);
}

#ifndef _WIN32
// A FIFO named like the preferences file would hold the plug-in's constructor until something wrote to it.
TEST_F(PreferencesFile, FifoInPlaceOfTheFileIsNotWaitedOn) {
  fs::create_directories(dir);
  const fs::path fifo = dir / "preferences.json";
  // Nothing holds the write end open, so a plain blocking open for reading would wait here
  // indefinitely.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto load = std::async(std::launch::async, [&] { return Preferences::Load(dir.string()); });
  // The time limit turns a Load that blocks into a failure instead of a hung test.
  if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Opening the write end without blocking releases a reader stuck in open, and closing it gives
    // that reader end of file, so the async task can finish.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked reader go
    if (fd >= 0) close(fd);
    FAIL() << "Load waited on the FIFO";
  }
  // -120 is the default dbRange, so Load has given up on the FIFO and kept the defaults.
  EXPECT_EQ(load.get().dbRange, -120);
  std::string text;
  EXPECT_FALSE(UserFiles::ReadFile(fifo.string(), 100, text));
  EXPECT_FALSE(UserFiles::ReadFile(dir.string(), 100, text));  // nor is a folder read
}
#endif

TEST_F(PreferencesFile, OversizedFileIsIgnored) {
  std::string big = R"({"dark":2,"pad":")";
  // The text is valid JSON that would set dark to 2, but it is longer than kMaxFileBytes, so a
  // dark of 0 shows the whole file was ignored.
  big.append(Preferences::kMaxFileBytes, 'x');
  big += "\"}";
  Write(big);
  EXPECT_EQ(Preferences::Load(dir.string()).dark, 0);
}

TEST_F(PreferencesFile, SaveWritesTheExactCompactText) {
  fs::create_directories(dir);
  ASSERT_TRUE(Preferences::Save(dir.string(), DisplayPreferences{}));
  // Keys come out in alphabetical order, with no spaces, and a zero tilt is written as 0.0.
  EXPECT_EQ(Read(), R"({"dark":0,"dbRange":-120,"tilt":0.0})");
  ASSERT_TRUE(Preferences::Save(dir.string(), DisplayPreferences{2, -4.5, -90}));
  EXPECT_EQ(Read(), R"({"dark":2,"dbRange":-90,"tilt":-4.5})");
  // No temporary files are left behind.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file();
  // Exactly one regular file means the temporary written for each save did not stay behind.
  EXPECT_EQ(entries, 1);
}

TEST_F(PreferencesFile, ReplacingWriteSurvivesAMissingFolder) {
  EXPECT_FALSE(UserFiles::WriteFileReplacing((dir / "missing" / "x.json").string(), "{}", 2));
  // A failed write must not create the missing folder on its way.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// With each kind of thing planted at the file's name or at the first temporary names: a file that is no
// regular file is refused without being opened and stays as it was; a planted temporary name is passed over;
// when every name tried is taken, the old file stays byte-identical. Nothing outside the folder is written.
TEST_F(PreferencesFile, SaveNeverReplacesOrFollowsWhatIsNotARegularFile) {
  const std::string old = R"({"dark":2,"dbRange":-90,"tilt":1.5})";
  const std::string next = R"({"dark":1,"dbRange":-60,"tilt":0.5})";
  const fs::path file = dir / "preferences.json";
  const fs::path outside = dir.string() + "-outside";
  fs::create_directories(outside);
  const fs::path victim = outside / "victim";
  planted::WriteAll(victim, "not yours");
  auto save = [&](const fs::path& watched) {
    return planted::WithinDeadline<bool>([&] { return Preferences::Save(dir.string(), DisplayPreferences{1, 0.5, -60}); },
                                         watched);
  };
  for (const planted::Planted& thing : planted::Plantable()) {
    const bool regular = thing.kind == fx::PathKind::Regular;
    // At the file itself: only a regular file is replaced.
    {
      fs::create_directories(dir);
      ASSERT_TRUE(thing.plant(file, victim)) << thing.what;
      const auto before = planted::DescribeFolder(dir);
      EXPECT_EQ(save(file), regular) << thing.what;
      if (regular) {
        EXPECT_EQ(Read(), next);
      } else {
        // For anything that is not a regular file, the folder's description must match entry for
        // entry: nothing was added, removed or changed.
        EXPECT_EQ(planted::DescribeFolder(dir), before) << thing.what;
      }
      fs::remove_all(dir);
    }
    // At the temporary names.
    for (const bool everyName : {false, true}) {
      // With everyName set, only name 9 is planned, and it is the planted one, so Save must fail
      // and the old text must stay; without it, 10 follows, so Save passes over 9 and succeeds.
      planted::PlannedTemporaryNames names(everyName ? std::vector<uint64_t>{9} : std::vector<uint64_t>{9, 10});
      Write(old);
      const fs::path at = planted::FromUtf8(fx::TemporaryNameFor(planted::Utf8(file).c_str(), 9));
      ASSERT_TRUE(thing.plant(at, victim)) << thing.what;
      const std::string atBefore = planted::Describe(at);
      EXPECT_EQ(save(at), !everyName) << thing.what;
      EXPECT_EQ(Read(), everyName ? old : next) << thing.what;
      EXPECT_EQ(planted::Describe(at), atBefore) << thing.what;
      // Two entries are expected: preferences.json and the thing planted at name 9, with no
      // temporary of Save's own left.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << thing.what;
      fs::remove_all(dir);
    }
    EXPECT_EQ(planted::ReadAll(victim), "not yours") << thing.what;
  }
  fs::remove_all(outside);
}

}  // namespace
