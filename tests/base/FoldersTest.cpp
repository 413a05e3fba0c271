/*
 * Checks where the per-user and module folders resolve on each platform. On Windows the answers
 * are compared with the shell's known folders. On other systems ScopedEnv sets HOME and
 * XDG_CONFIG_HOME for the test, and the answers are compared with those. Every helper starts its
 * output with text already in it, so a passing check also shows that the folder functions replace
 * the string rather than append to it. The DPI scale of a window, the cut of long settings names
 * and the recorded module handle are checked too.
 */
#include "Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace fx {
namespace {

std::string Text(void (*fn)(GrowString&)) {
  GrowString out("previous text");
  fn(out);
  return out.Get();
}

std::string Settings(const char* name) {
  GrowString out("previous text");
  SettingsFolder(out, name);
  return out.Get();
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

#ifdef _WIN32

// Asks the shell directly for a CSIDL folder and converts it to UTF-8 through GrowString, giving
// the value the library's answers are compared with.
std::string Shell(int folder) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, folder, nullptr, 0, path);
  GrowString out;
  out.SetFromWide(path);
  return out.Get();
}

TEST(Folders, WindowsKnownFoldersAndSuffixes) {
  const std::string local = Shell(CSIDL_LOCAL_APPDATA);
  const std::string roaming = Shell(CSIDL_APPDATA);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(Settings("TarnelPelvane"), local + "\\TarnelPelvane");
  EXPECT_EQ(Text(&BrowserCacheFolder), roaming + "\\Tarnel\\WebViewCache");
  EXPECT_EQ(Text(&DesktopFolder), Shell(CSIDL_DESKTOP));
  GrowString module;
  HostFolder(module);
  // The host folder keeps a trailing backslash, unlike the settings folder.
  EXPECT_TRUE(EndsWith(module.Get(), "\\")) << module.Get();
}

TEST(Folders, WindowScaleFactorOfAWindow) {
  EXPECT_FLOAT_EQ(WindowScaleFactor(nullptr), 1.0f);  // an invalid window: 1.0, never 0
  HWND window = CreateWindowExW(0, L"STATIC", L"scale", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) GTEST_SKIP() << "no window station";
  const UINT dpi = GetDpiForWindow(window);
  // 96 DPI is scale 1.0, so a window at 144 DPI would give 1.5.
  EXPECT_FLOAT_EQ(WindowScaleFactor(window), dpi > 0 ? float(dpi) / 96.0f : 1.0f);
  DestroyWindow(window);
}

#else

// Points the per-user folders at a chosen place for one test and restores the environment afterwards.
class ScopedEnv {
 public:
  // Records whether the variable existed at all, not just its text, so the destructor can unset a
  // variable that was absent rather than leave it empty; a null value unsets it for the test.
  ScopedEnv(const char* name, const char* value) : mName(name) {
    const char* old = std::getenv(name);
    mHad = old != nullptr;
    if (old) mOld = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (mHad) {
      setenv(mName.c_str(), mOld.c_str(), 1);
    } else {
      unsetenv(mName.c_str());
    }
  }

 private:
  std::string mName;
  std::string mOld;
  bool mHad = false;
};

TEST(Folders, LinuxFoldersFollowXdgConfigHome) {
  ScopedEnv home("HOME", "/tmp/tp-home");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/tmp/tp-config");
    EXPECT_EQ(Settings("TarnelPelvane"), "/tmp/tp-config/TarnelPelvane");
    EXPECT_EQ(Text(&BrowserCacheFolder), "/tmp/tp-config/Tarnel/WebViewCache");
  }
  // Unset, empty and relative values are all passed over, and both folders fall back to
  // $HOME/.config.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    ScopedEnv config("XDG_CONFIG_HOME", unusable);
    EXPECT_EQ(Settings("TarnelPelvane"), "/tmp/tp-home/.config/TarnelPelvane");
    EXPECT_EQ(Text(&BrowserCacheFolder), "/tmp/tp-home/.config/Tarnel/WebViewCache");
  }
  // Whatever the environment the test runs in names.
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(Text(&DesktopFolder), "/tmp/tp-home/Desktop");
  EXPECT_EQ(Text(&UserHomeFolder), "/tmp/tp-home");
  // A null name yields the base folder with its trailing separator kept.
  EXPECT_EQ(Settings(nullptr), "/tmp/tp-home/.config/");
}

TEST(Folders, LinuxModuleFoldersAndScale) {
  GrowString host;
  HostFolder(host);
  EXPECT_EQ(host.Get()[0], '/');
  EXPECT_TRUE(EndsWith(host.Get(), "/"));
  GrowString plugin;
  PluginFolder(plugin, nullptr);  // this test binary links the framework statically
  EXPECT_STREQ(plugin.Get(), host.Get());
  EXPECT_FLOAT_EQ(WindowScaleFactor(nullptr), 1.0f);
}

#endif

// The settings name is checked at its end, and a 400-byte name keeps 255 bytes after the
// separator.
TEST(Folders, SettingsNameKeepsNoTrailingSeparatorAndLongNamesAreCut) {
  const std::string settings = Settings("TarnelPelvane");
  EXPECT_TRUE(EndsWith(settings, "TarnelPelvane"));
  const std::string longName(400, 'x');
  const std::string cut = Settings(longName.c_str());
  // The name is appended with a limit of 256 bytes, separator included.
  EXPECT_TRUE(EndsWith(cut, std::string(255, 'x')));
  EXPECT_FALSE(EndsWith(cut, std::string(256, 'x')));
}

TEST(Folders, ModuleHandleIsRecorded) {
  void* previous = ModuleHandle();
  int marker = 0;
  // The earlier handle is put back afterwards so later tests see it unchanged.
  SetModuleHandle(&marker);
  EXPECT_EQ(ModuleHandle(), &marker);
  SetModuleHandle(previous);
}

}  // namespace
}  // namespace fx
