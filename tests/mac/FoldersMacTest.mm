#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "Folders.h"
#include "MacFolders.h"
#include "MacTestSupport.h"
#include "PresetName.h"
#include "UserFiles.h"

namespace fx::testing {
namespace {

class FoldersMacTest : public MacTest {};

std::string FirstPath(NSSearchPathDirectory directory, NSSearchPathDomainMask domain) {
  NSArray* paths = NSSearchPathForDirectoriesInDomains(directory, domain, YES);
  return [paths count] ? Text([paths objectAtIndex:0]) : "";
}

TEST_F(FoldersMacTest, SettingsAndPresetFoldersFollowTheSearchPaths) {
  GrowString out;
  SettingsFolder(out, "TarnelPelvane");
  EXPECT_EQ(std::string(out.Get()), FirstPath(NSApplicationSupportDirectory, NSUserDomainMask) + "/TarnelPelvane");

  Vst3PresetFolder(out, "Tarnel", "TarnelPelvane", false);
  EXPECT_EQ(std::string(out.Get()), FirstPath(NSLibraryDirectory, NSUserDomainMask) + "/Audio/Presets/Tarnel/TarnelPelvane/");
  Vst3PresetFolder(out, "Tarnel", "TarnelPelvane", true);
  EXPECT_EQ(std::string(out.Get()), FirstPath(NSLibraryDirectory, NSLocalDomainMask) + "/Audio/Presets/Tarnel/TarnelPelvane/");

  UserHomeFolder(out);
  EXPECT_EQ(std::string(out.Get()), Text(NSHomeDirectory()));
  EXPECT_FALSE(IsSandboxed());
  EXPECT_FALSE(IsXpcProcess());
  EXPECT_FALSE(IsAuv3Extension());
}

// A bundle as GNUstep lays it out (resources and Info-gnustep.plist under Resources/), with its own
// identifier so bundleWithIdentifier: finds it once it is loaded by path.
class BundleTest : public FoldersMacTest {
 protected:
  void SetUp() override {
    FoldersMacTest::SetUp();
    root = MakeTempFolder();
    bundlePath = root + "/Plug.vst3";
    bundleId = "com.Tarnel.test." + std::to_string(getpid());
    mkdir(bundlePath.c_str(), 0755);
    mkdir((bundlePath + "/Resources").c_str(), 0755);
    mkdir((bundlePath + "/Resources/web").c_str(), 0755);
    std::ofstream(bundlePath + "/Resources/Info-gnustep.plist")
        << "{ CFBundleIdentifier = \"" << bundleId << "\"; CFBundleExecutable = Plug; }";
    std::ofstream(bundlePath + "/Resources/web/index.html") << "<html></html>";
    std::ofstream(bundlePath + "/Plug") << "";
    ASSERT_NE([NSBundle bundleWithPath:NS(bundlePath)], nil);
  }
  std::string root, bundlePath, bundleId;
};

TEST_F(BundleTest, ResourcesAreFoundInsideTheBundleByTypeIgnoringCase) {
  GrowString out;
  EXPECT_TRUE(LocateBundleResource("web/index.html", "html", out, bundleId.c_str()));
  EXPECT_EQ(std::string(out.Get()), bundlePath + "/Resources/web/index.html");
  // The type's spelling names the file: on a case-sensitive file system web/index.HTML does not exist.
  EXPECT_FALSE(LocateBundleResource("web/index.html", "HTML", out, bundleId.c_str()));
  EXPECT_STREQ(out.Get(), "");
  out.Set("x");
  EXPECT_FALSE(LocateBundleResource("web/index.html", "css", out, bundleId.c_str()));
  EXPECT_STREQ(out.Get(), "");
  EXPECT_FALSE(LocateBundleResource("web/index.html", "html", out, "com.Tarnel.nobody"));
  EXPECT_FALSE(LocateBundleResource(".html", "html", out, bundleId.c_str()));

  EXPECT_EQ(LocateResource("web/index.html", "html", out, bundleId.c_str(), nullptr), 1);
  out.Set("kept");
  EXPECT_EQ(LocateResource("", "html", out, bundleId.c_str(), nullptr), 0);
  EXPECT_STREQ(out.Get(), "kept");
  const std::string own = bundlePath + "/Plug";
  EXPECT_EQ(LocateResource(own.c_str(), "txt", out, "com.Tarnel.nobody", "Sub"), 1);
  EXPECT_EQ(std::string(out.Get()), own);
  EXPECT_EQ(LocateResource("/no/such/file.txt", "txt", out, bundleId.c_str(), "Sub"), 0);
}

TEST_F(BundleTest, BundleFoldersByIdentifier) {
  GrowString out;
  BundleResourceFolder(out, bundleId.c_str());
  EXPECT_EQ(std::string(out.Get()), bundlePath + "/Resources");
  PluginBundleFolder(out, bundleId.c_str());
  EXPECT_EQ(std::string(out.Get()), root + "/");
  BundleExecutablePath(out, bundleId.c_str());
  EXPECT_EQ(std::string(out.Get()), bundlePath + "/Plug");

  out.Set("kept");
  PluginBundleFolder(out, "com.Tarnel.nobody");
  BundleExecutablePath(out, "com.Tarnel.nobody");
  EXPECT_STREQ(out.Get(), "kept");
  BundleResourceFolder(out, "com.Tarnel.nobody");
  EXPECT_STREQ(out.Get(), "");
}

// The settings folder is made usable by its owner whatever the host's file-creation mask, and the mask
// itself is left as the host set it.
TEST_F(FoldersMacTest, SettingsFolderIsCreatedWithoutTouchingTheMask) {
  const std::string root = MakeTempFolder();
  struct Case {
    mode_t mask;
    mode_t expected;
  };
  const Case cases[] = {{022, 0755}, {0277, 0700}, {0777, 0700}, {0, 0777}};
  int i = 0;
  for (const Case& c : cases) {
    const std::string folder = root + "/TarnelPelvane" + std::to_string(i++);
    const mode_t previous = umask(c.mask);
    EXPECT_TRUE(UserFiles::EnsureFolder(folder));
    const mode_t after = umask(previous);
    EXPECT_EQ(after, c.mask) << "the mask was changed";
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << "mask " << std::oct << c.mask;
    EXPECT_TRUE(UserFiles::EnsureFolder(folder));  // existing: left as it is
  }
}

// The user-preset scan on macOS: only regular files can be presets (a folder, a FIFO or a link named like
// one is not listed), and of those only names with the exact lower-case ".fxp" ending.
TEST_F(FoldersMacTest, PresetFolderListsRegularFilesOnly) {
  const std::string root = MakeTempFolder();
  for (const char* name : {"a.fxp", "b.FXP", "c.fxp.bak", "d.fxp"}) std::ofstream(root + "/" + name) << "x";
  ASSERT_EQ(mkdir((root + "/folder.fxp").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((root + "/fifo.fxp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (root + "/device.fxp").c_str()), 0);
  ASSERT_EQ(symlink((root + "/a.fxp").c_str(), (root + "/link.fxp").c_str()), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(UserFiles::ListRegularFiles(root, names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.fxp", "b.FXP", "c.fxp.bak", "d.fxp"}));
  std::vector<std::string> presets;
  std::string preset;
  for (const std::string& name : names)
    if (PresetNameOfFile(name, preset)) presets.push_back(preset);
  EXPECT_EQ(presets, (std::vector<std::string>{"a", "d"}));
  EXPECT_FALSE(UserFiles::ListRegularFiles(root + "/missing", names));
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace fx::testing
