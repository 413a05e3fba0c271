// A tool's outputs on a POSIX system: links, FIFOs and devices at the targets and at the temporary names,
// a full device and a file-size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cli/OutputSet.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "FileUtf8.h"
#include "OutputFolder.h"

namespace {

namespace fs = std::filesystem;

using OutputSetPosixTest = OutputFolderTest;

TEST_F(OutputSetPosixTest, ALinkToARegularFileReplacesThatFileAndStaysALink) {
  Write(Path("real.bin"), "old");
  fs::create_symlink("real.bin", dir / "link.bin");
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(Path("link.bin"), true, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("new", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(Read(Path("real.bin")), "new");
  EXPECT_EQ(Temporaries(), 0);
}

// A link is one file with what it leads to, a linked folder with the folder; a device is written straight,
// so two outputs into /dev/null lose nothing and are let be.
TEST_F(OutputSetPosixTest, LinksAreOneFileWithWhatTheyLeadTo) {
  Write(Path("real.bin"), "old");
  fs::create_directories(dir / "folder");
  fs::create_symlink("real.bin", dir / "link.bin");
  fs::create_symlink("folder", dir / "linked-folder");
  fs::create_symlink("/dev/null", dir / "null-link");
  const struct {
    std::string a, b;
    bool one;
  } cases[] = {
      {Path("real.bin"), Path("link.bin"), true},
      {Path("folder/new.bin"), Path("linked-folder/new.bin"), true},
      {Path("folder/new.bin"), Path("linked-folder/other.bin"), false},
      {"/dev/null", Path("null-link"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::OutputSet::SameFile(c.a, c.b), c.one) << c.a << " " << c.b;
    cli::OutputSet set;
    std::string error;
    ASSERT_NE(set.Open(c.a, false, error), nullptr) << error;
    EXPECT_EQ(set.Open(c.b, false, error) == nullptr, c.one) << c.a << " " << c.b << ": " << error;
  }
  EXPECT_EQ(Read(Path("real.bin")), "old");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(OutputSetPosixTest, LinksToNothingOrToAFolderAreRefused) {
  fs::create_directories(dir / "folder");
  fs::create_symlink("missing.bin", dir / "dangling.bin");
  fs::create_symlink("folder", dir / "to-folder.bin");
  for (const char* name : {"dangling.bin", "to-folder.bin"}) {
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(Path(name), false, error), nullptr) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "missing.bin"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A device is written straight, and stays the device.
TEST_F(OutputSetPosixTest, DevNullIsWrittenStraight) {
  for (bool seekable : {false, true}) {
    cli::OutputSet set;
    std::string error;
    FILE* f = set.Open("/dev/null", seekable, error);
    ASSERT_NE(f, nullptr) << error;
    std::fputs("state", f);
    ASSERT_TRUE(set.Commit(error)) << error;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// A failure on one output (here a full device) keeps every other target as it was.
TEST_F(OutputSetPosixTest, AFullDeviceFailsTheCommitAndNoFileIsReplaced) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Write(Path("a.bin"), "old a");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), true, error);
  FILE* full = set.Open("/dev/full", false, error);
  ASSERT_TRUE(a && full) << error;
  std::fputs("new a", a);
  std::fputs("state", full);
  EXPECT_FALSE(set.Commit(error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Temporaries(), 0);
}

// A temporary that something else removed while it was written (a cleaner, a user) stops the whole commit:
// the other output, committed first, would otherwise be replaced alone.
TEST_F(OutputSetPosixTest, ARemovedTemporaryFailsTheCommitAndNoFileIsReplaced) {
  Write(Path("a.bin"), "old a");
  Write(Path("b.bin"), "old b");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), true, error);
  FILE* b = set.Open(Path("b.bin"), false, error);
  ASSERT_TRUE(a && b) << error;
  std::fputs("new a", a);
  std::fputs("new b", b);
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("b.bin.", 0) == 0) fs::remove(e.path());
  }
  EXPECT_FALSE(set.Commit(error));
  EXPECT_NE(error.find("'" + Path("b.bin") + "'"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Read(Path("b.bin")), "old b");
  EXPECT_EQ(Temporaries(), 0);
}

TEST_F(OutputSetPosixTest, AFifoIsWrittenStraightOnlyWhenSomeoneReadsIt) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // Nobody reads: refused at once rather than waiting.
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(fifo, false, error), nullptr);
    EXPECT_NE(error.find("no process is reading"), std::string::npos) << error;
  }
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    // A format that seeks back to its header cannot go into a FIFO.
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(fifo, true, error), nullptr);
    EXPECT_NE(error.find("cannot seek"), std::string::npos) << error;
  }
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(fifo, false, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("through the pipe", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  char buf[64] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf - 1), 16);
  EXPECT_STREQ(buf, "through the pipe");
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

uint64_t gNextBits = 0;
uint64_t CountingBits() { return ++gNextBits; }

// A link to a victim file, a FIFO and a link to a device planted at the names the temporaries will try:
// each is skipped, none is written through or removed.
TEST_F(OutputSetPosixTest, LinksFifosAndDevicesPlantedAtTheTemporaryNamesAreLeftAlone) {
  gNextBits = 0;
  fx::SetTemporaryBitsSource(&CountingBits);
  const std::string target = Path("out.bin");
  Write(Path("victim.bin"), "victim");
  fs::create_symlink(dir / "victim.bin", fx::TemporaryNameFor(target.c_str(), 1));
  ASSERT_EQ(mkfifo(fx::TemporaryNameFor(target.c_str(), 2).c_str(), 0600), 0);
  fs::create_symlink("/dev/null", fx::TemporaryNameFor(target.c_str(), 3));
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(target, true, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("output", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_EQ(Read(target), "output");
  EXPECT_EQ(Read(Path("victim.bin")), "victim");
  EXPECT_TRUE(fs::is_symlink(fx::TemporaryNameFor(target.c_str(), 1)));
  EXPECT_TRUE(fs::is_fifo(fx::TemporaryNameFor(target.c_str(), 2)));
  EXPECT_TRUE(fs::is_symlink(fx::TemporaryNameFor(target.c_str(), 3)));
}

// Beyond the file-size limit a write fails (the set turns the signal into an error): the old file stays.
TEST_F(OutputSetPosixTest, AFileSizeLimitFailsTheCommitAndKeepsTheOldFile) {
  Write(Path("a.bin"), "old a");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), true, error);
  ASSERT_NE(a, nullptr) << error;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tiny = saved;
  tiny.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const std::string block(64 * 1024, 'x');
  std::fwrite(block.data(), 1, block.size(), a);
  const bool committed = set.Commit(error);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(committed);
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Temporaries(), 0);
}

}  // namespace
