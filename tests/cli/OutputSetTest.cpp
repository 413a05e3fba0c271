// A tool's outputs: temporaries beside the targets, replaced all together at the commit or not at all.
#include <gtest/gtest.h>

#include <cli/OutputSet.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FileUtf8.h"

namespace {

namespace fs = std::filesystem;

class OutputSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tp-output-set-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fx::SetTemporaryBitsSource(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // What the folder holds, sorted, as "name name ...".
  std::string Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
    return s;
  }
  fs::path dir;
};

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
