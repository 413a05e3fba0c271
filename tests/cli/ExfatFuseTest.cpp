// tarnel-render in a real exFAT folder mounted through FUSE, which folds case and gives each spelling of one
// file an inode number of its own: an output and a state named by two spellings of one file are refused
// (exit 2, both names given) before anything is written, names too long for a temporary to hold whole and
// letters other than ASCII's included. The folder is an image file of the test's own on a
// loop device; the test is skipped where root, loop devices, FUSE or the exFAT tools are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/CommandRun.h"
#include "../support/PrivateSettings.h"  // the tool's instance keeps its preferences there, not in the user's
#include "../support/ToolInputs.h"
#include "OutputFolder.h"

namespace {

namespace fs = std::filesystem;

// Whether something other than the folder it is in is mounted at folder.
bool Mounted(const fs::path& folder) {
  struct stat at, parent;
  return stat(folder.c_str(), &at) == 0 && stat(folder.parent_path().c_str(), &parent) == 0 &&
         at.st_dev != parent.st_dev;
}

// An exFAT file system in an image file of the test's folder, on a loop device, mounted through FUSE at
// mount. SetUp skips the test where that cannot be had; TearDown always unmounts it and detaches the device.
class ExfatFuseTest : public OutputFolderTest {
 protected:
  void SetUp() override {
    // Where the test cannot run, it is skipped with the reason and checks nothing.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to attach a loop device and mount through FUSE";
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse";
    if (access("/dev/loop-control", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/loop-control";
    for (const char* tool : {"losetup", "mkfs.exfat", "mount.exfat-fuse", "umount"})
      if (Shell(std::string("command -v ") + tool).status != 0)
        GTEST_SKIP() << tool << " is not installed (packages exfat-fuse, exfatprogs, mount)";
    const char* render = std::getenv("TP_TARNEL_RENDER");
    ASSERT_NE(render, nullptr) << "TP_TARNEL_RENDER names no tarnel-render to run";
    tool = render;
    const fs::path image = dir / "exfat.img";
    std::ofstream(image).close();
    fs::resize_file(image, 16 << 20);
    const CommandResult attached = Shell("losetup -f --show " + image.string());
    if (attached.status != 0 || attached.out.empty())
      GTEST_SKIP() << "cannot attach a loop device here: " << attached.err;
    device = attached.out.substr(0, attached.out.find('\n'));
    const CommandResult made = Shell("mkfs.exfat " + device);
    ASSERT_EQ(made.status, 0) << made.err;
    fs::create_directories(mount);
    const CommandResult mounted = Shell("mount.exfat-fuse " + device + " " + mount.string());
    if (mounted.status != 0) GTEST_SKIP() << "cannot mount exFAT through FUSE here: " << mounted.err;
    ASSERT_TRUE(WaitUntil([&] { return Mounted(mount); }, std::chrono::seconds(30))) << "never mounted";
    in = Path("in.wav");
    WriteMonoSineWav(in, 44100 / 4);
  }

  void TearDown() override {
    if (Mounted(mount)) {
      // A file system still busy a moment after the tool ended is let go of lazily, as a last resort, so
      // the test's folder is never removed through it.
      if (Shell("umount " + mount.string()).status != 0) Shell("fusermount -u " + mount.string());
      if (!WaitUntil([&] { return !Mounted(mount); }, std::chrono::seconds(30))) {
        ADD_FAILURE() << "exFAT still mounted at " << mount << " after 30 s";
        Shell("umount -l " + mount.string());
      }
    }
    if (!device.empty()) {
      const CommandResult detached = Shell("losetup -d " + device);
      EXPECT_EQ(detached.status, 0) << detached.err;
    }
    OutputFolderTest::TearDown();
  }

  CommandResult Shell(const std::string& command) const {
    return RunCommand(command, (dir / "shell-stderr.txt").string());
  }

  // tarnel-render in-process, run in the exFAT folder with outputs named relative to it.
  CommandResult Render(const std::string& out, const std::string& stateOut) const {
    return RunCommand("cd " + mount.string() + " && exec timeout 300 " + tool + " --direct --in " + in + " --out '" +
                          out + "' --state-out '" + stateOut + "' >/dev/null",
                      (dir / "stderr.txt").string());
  }

  // What the exFAT folder holds, sorted, as "name name ...".
  std::string MountListing() const { return planted::Listing(mount); }

  const fs::path mount = dir / "exfat";
  std::string tool, device, in;
};

const std::string e = "\xc3\xa9", E = "\xc3\x89", egrave = "\xc3\xa8";  // "é", "É", "è"

TEST_F(ExfatFuseTest, TwoSpellingsOfOneFileAreRefusedBeforeAnythingIsWritten) {
  const struct {
    std::string out, stateOut;
    bool existing;  // the output's file stands there already, with old content
  } cases[] = {
      {"Mix.wav", "mix.wav", false},
      {"a.wav", "A.WAV", false},
      {"Mix.wav", "MIX.WAV", true},
      {Times(e, 120) + ".wav", Times(E, 120) + ".wav", false},  // long, and other letters than ASCII's
      {Times(e, 120) + ".wav", Times(e, 117) + Times(E, 3) + ".wav", true},  // beyond what a temporary holds
  };
  for (const auto& c : cases) {
    const std::string what = c.out + " and " + c.stateOut;
    if (c.existing) Write((mount / c.out).string(), "old content");
    const std::string before = MountListing();
    const CommandResult r = Render(c.out, c.stateOut);
    EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
    EXPECT_NE(r.err.find("'" + c.out + "'"), std::string::npos) << what << "\n" << r.err;
    EXPECT_NE(r.err.find("'" + c.stateOut + "'"), std::string::npos) << what << "\n" << r.err;
    EXPECT_EQ(MountListing(), before) << what;
    if (c.existing) {
      EXPECT_EQ(Read((mount / c.out).string()), "old content") << what;
      fs::remove(mount / c.out);
    }
  }
  EXPECT_EQ(MountListing(), "");
}

// Two names that are two files there: both written, and written again over themselves (a file system with
// neither second names nor swaps of names: the old files are moved aside), and nothing else left.
TEST_F(ExfatFuseTest, TwoFilesAreRenderedThere) {
  const struct {
    std::string out, stateOut;
  } cases[] = {
      {"Mix.wav", "mix.state"},
      {Times(e, 120) + ".wav", Times(e, 120) + ".waw"},            // apart only beyond what a temporary holds
      {Times(e, 120) + ".wav", egrave + Times(e, 119) + ".wav"},  // apart in what it holds
  };
  for (const auto& c : cases) {
    const std::string what = c.out + " and " + c.stateOut;
    for (const char* again : {"", ", again"}) {
      const CommandResult r = Render(c.out, c.stateOut);
      ASSERT_EQ(r.status, 0) << what << again << "\n" << r.err;
      EXPECT_EQ(MountListing(), std::min(c.out, c.stateOut) + " " + std::max(c.out, c.stateOut)) << what << again;
      EXPECT_EQ(Read((mount / c.out).string()).substr(0, 4), "RIFF") << what << again;
      EXPECT_GT(fs::file_size(mount / c.stateOut), 0u) << what << again;
    }
    fs::remove(mount / c.out);
    fs::remove(mount / c.stateOut);
  }
}

}  // namespace
