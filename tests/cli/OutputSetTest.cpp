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
