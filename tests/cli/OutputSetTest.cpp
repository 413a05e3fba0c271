// A tool's outputs: temporaries beside the targets, replaced all together at the commit or not at all.
#include <gtest/gtest.h>

#include <cli/OutputSet.h>

#include <filesystem>
#include <string>

#include "FileUtf8.h"
#include "OutputFolder.h"

namespace {

namespace fs = std::filesystem;

using OutputSetTest = OutputFolderTest;

TEST_F(OutputSetTest, TargetsAreReplacedOnlyAtTheCommit) {
  Write(Path("b.bin"), "old b");
  std::string error;
  {
    cli::OutputSet set;
    FILE* a = set.Open(Path("a.bin"), true, error);
    FILE* b = set.Open(Path("b.bin"), false, error);
    ASSERT_TRUE(a && b) << error;
    std::fputs("new a", a);
    std::fputs("new b", b);
    std::fflush(a);
    std::fflush(b);
    EXPECT_FALSE(fs::exists(Path("a.bin")));
    EXPECT_EQ(Read(Path("b.bin")), "old b");
    ASSERT_TRUE(set.Commit(error)) << error;
  }
  EXPECT_EQ(Read(Path("a.bin")), "new a");
  EXPECT_EQ(Read(Path("b.bin")), "new b");
  EXPECT_EQ(Listing(), "a.bin b.bin");
}

TEST_F(OutputSetTest, WithoutCommitNothingIsReplacedAndNoTemporaryStays) {
  Write(Path("a.bin"), "old a");
  std::string error;
  {
    cli::OutputSet set;
    FILE* a = set.Open(Path("a.bin"), false, error);
    FILE* b = set.Open(Path("b.bin"), false, error);
    ASSERT_TRUE(a && b) << error;
    std::fputs("new a", a);
    std::fputs("new b", b);
  }
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Listing(), "a.bin");
}

TEST_F(OutputSetTest, FoldersAndMissingFoldersAreRefused) {
  fs::create_directories(dir / "folder");
  for (const std::string& target : {Path("folder"), Path("no-such-folder/out.bin")}) {
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(target, false, error), nullptr) << target;
    EXPECT_NE(error.find(target), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_EQ(Listing(), "folder");
}

// A target that has become something else by the commit stops every output, not only its own.
TEST_F(OutputSetTest, ATargetThatBecameAFolderStopsTheWholeCommit) {
  Write(Path("a.bin"), "old a");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), false, error);
  FILE* b = set.Open(Path("b.bin"), false, error);
  ASSERT_TRUE(a && b) << error;
  std::fputs("new a", a);
  std::fputs("new b", b);
  fs::create_directories(dir / "b.bin");
  EXPECT_FALSE(set.Commit(error));
  EXPECT_NE(error.find("b.bin"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_TRUE(fs::is_directory(dir / "b.bin"));
  EXPECT_EQ(Listing(), "a.bin b.bin");
}

// Two names of one file, whether it exists or not, are one output; two outputs to it would keep only the one
// committed last. The second is refused with both names, and nothing is written.
TEST_F(OutputSetTest, TwoNamesOfOneFileAreRefused) {
  fs::create_directories(dir / "sub");
  Write(Path("old.bin"), "old");
  fs::create_hard_link(dir / "old.bin", dir / "hard.bin");
#ifdef _WIN32
  const bool caseBlind = true;
#else
  const bool caseBlind = false;
#endif
  const struct {
    const char *a, *b;
    bool one;
  } cases[] = {
      {"old.bin", "old.bin", true},
      {"old.bin", "sub/../old.bin", true},
      {"old.bin", "./sub/.././old.bin", true},
      {"old.bin", "hard.bin", true},
      {"new.bin", "new.bin", true},
      {"new.bin", "sub/../new.bin", true},
      {"new.bin", "NEW.bin", caseBlind},
      {"old.bin", "new.bin", false},
      {"new.bin", "sub/new.bin", false},
  };
  for (const auto& c : cases) {
    const std::string a = Path(c.a), b = planted::Utf8(dir) + "/" + c.b;
    EXPECT_EQ(cli::OutputSet::SameFile(a, b), c.one) << c.a << " " << c.b;
    cli::OutputSet set;
    std::string error;
    ASSERT_NE(set.Open(a, false, error), nullptr) << error;
    FILE* second = set.Open(b, false, error);
    EXPECT_EQ(second == nullptr, c.one) << c.a << " " << c.b;
    if (c.one) {
      EXPECT_EQ(error, "'" + a + "' and '" + b + "' are one file");
    }
  }
  EXPECT_EQ(Read(Path("old.bin")), "old");
  EXPECT_EQ(Listing(), "hard.bin old.bin sub");
}

// Temporaries left by a run that was killed, an hour ago or more, go when their target is next opened as an
// output, shortened names of long targets among them; a younger one may still be written and stays, and so
// does an older one that a run still alive holds open (its state, written only at the end of a long render).
// Nothing else of the folder goes, whatever its name and age: look-alikes, and other targets' temporaries.
TEST_F(OutputSetTest, OnlyTheTargetsOwnStaleTemporariesGo) {
  std::string error;
  cli::OutputSet alive;
  FILE* longRender = alive.Open(Path("state.bin"), false, error);
  ASSERT_NE(longRender, nullptr) << error;
  const std::string longName(255, 'l');
  const std::string stale = fx::TemporaryNameFor(Path("out.wav").c_str(), 1);
  const std::string staleLong = fx::TemporaryNameFor(Path(longName.c_str()).c_str(), 2);
  const std::string fresh = fx::TemporaryNameFor(Path("out.wav").c_str(), 3);
  const std::string others[] = {
      Path("notes.txt.tmp-0123456789abcdef"),
      Path("report.tmp-a1b2c3d4e5f60718"),
      Path("out.wav.tmp-1"),
      Path("xout.wav.tmp-0123456789abcdef"),
      Path("out.wav.bak.tmp-0123456789abcdef"),
      fx::TemporaryNameFor(Path("other.wav").c_str(), 4),
      // Another long name, whose shortened start differs from the long target's in its last byte only.
      fx::TemporaryNameFor(Path((std::string(233, 'l') + std::string(17, 'x')).c_str()).c_str(), 5),
  };
  for (const std::string& f : {stale, staleLong, fresh}) Write(f, "partial");
  for (const std::string& f : others) Write(f, "someone's");
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path() != planted::FromUtf8(fresh)) {
      ASSERT_TRUE(planted::SetWrittenSecondsAgo(e.path(), 3 * 24 * 60 * 60));
    }
  }
  cli::OutputSet set;
  FILE* out = set.Open(Path("out.wav"), false, error);
  FILE* state = set.Open(Path(longName.c_str()), false, error);
  cli::OutputSet third;  // the living run's target, swept again
  FILE* again = third.Open(Path("state.bin"), false, error);
  ASSERT_TRUE(out && state && again) << error;
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_FALSE(fs::exists(planted::FromUtf8(stale)));
  EXPECT_FALSE(fs::exists(planted::FromUtf8(staleLong)));
  EXPECT_EQ(Read(fresh), "partial");
  for (const std::string& f : others) EXPECT_EQ(Read(f), "someone's") << f;
  std::fputs("state", longRender);
  ASSERT_TRUE(alive.Commit(error)) << error;
  EXPECT_EQ(Read(Path("state.bin")), "state");
}

// Any name the file system takes is written, up to 255 bytes, though its temporary's name is longer.
TEST_F(OutputSetTest, LongNamesAreWritten) {
  for (size_t length : {234, 235, 250, 255}) {
    const std::string target = Path(std::string(length, 'n').c_str());
    Write(target, "old");
    cli::OutputSet set;
    std::string error;
    FILE* f = set.Open(target, true, error);
    ASSERT_NE(f, nullptr) << length << ": " << error;
    std::fputs("new", f);
    ASSERT_TRUE(set.Commit(error)) << length << ": " << error;
    EXPECT_EQ(Read(target), "new") << length;
    EXPECT_EQ(Temporaries(), 0) << length;
  }
}

uint64_t gNextBits = 0;
uint64_t CountingBits() { return ++gNextBits; }

// Something planted at the name a temporary would take is neither written into nor removed.
TEST_F(OutputSetTest, AFilePlantedAtTheTemporaryNameIsLeftAlone) {
  gNextBits = 0;
  fx::SetTemporaryBitsSource(&CountingBits);
  const std::string target = Path("out.bin");
  const std::string planted = fx::TemporaryNameFor(target.c_str(), 1);
  Write(planted, "planted");
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(target, false, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("output", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_EQ(Read(target), "output");
  EXPECT_EQ(Read(planted), "planted");
}

}  // namespace
