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

// The user-preset scan on macOS: the folder as the POSIX reader lists it, each name through the plug-in's
// preset filter. Only an exact lower-case ".fxp" ending makes a preset.
TEST_F(FoldersMacTest, PresetScanTakesFilesEndingInLowerCaseFxp) {
  struct Row {
    const char* file;
    const char* preset;  // null: not listed
  };
  const Row rows[] = {{"a.fxp", "a"}, {"b.FXP", nullptr}, {"c.fxp.bak", nullptr}, {"d.fxp", "d"}};
  const std::string root = MakeTempFolder();
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    std::ofstream(root + "/" + row.file) << "x";
    if (row.preset) expected.push_back(row.preset);
  }
  std::vector<std::string> entries, presets;
  ASSERT_TRUE(UserFiles::ListFolder(root, entries));
  std::string preset;
  for (const std::string& entry : entries)
    if (PresetNameOfFile(entry, preset)) presets.push_back(preset);
  std::sort(presets.begin(), presets.end());
  EXPECT_EQ(presets, expected);
}

TEST_F(FoldersMacTest, PresetFolderIsListedInTheReadersOrder) {
  const std::string root = MakeTempFolder();
  for (const char* name : {"a.fxp", "b.FXP", "c.fxp.bak", "d.fxp"}) std::ofstream(root + "/" + name) << "x";
  std::vector<std::string> names;
  ASSERT_TRUE(UserFiles::ListFolder(root, names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.fxp", "b.FXP", "c.fxp.bak", "d.fxp"}));
  EXPECT_FALSE(UserFiles::ListFolder(root + "/missing", names));
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace fx::testing
