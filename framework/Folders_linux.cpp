// Per-user folders on Linux follow the XDG base-directory convention: the plug-in's settings and the web
// view cache live under $XDG_CONFIG_HOME (default ~/.config), with "/" separators and the same suffixes as
// on Windows. Pointing XDG_CONFIG_HOME or HOME elsewhere moves them (tests use a temporary folder).
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Folders.h"

namespace fx {

namespace {

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return ".";
}

// A relative XDG_CONFIG_HOME is invalid by the convention and ignored.
std::string ConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  return HomeDir() + "/.config";
}

// The folder of a file path, with its trailing "/"; empty when it has no "/" before its last character.
void FolderOf(const char* path, GrowString& out) {
  out.Set("");
  if (!path) return;
  std::string p = path;
  if (p.size() < 2) return;
  const size_t slash = p.find_last_of('/', p.size() - 2);
  if (slash == std::string::npos) return;
  out.Set(p.c_str(), int32_t(slash + 1));
}

}  // namespace

void DesktopFolder(GrowString& out) { out.Set((HomeDir() + "/Desktop").c_str()); }

void SettingsFolder(GrowString& out, const char* pluginName) {
  out.Set(ConfigHome().c_str());
  out.AppendPrintf(256, "/%s", pluginName ? pluginName : "");
}

void BrowserCacheFolder(GrowString& out) {
  out.Set(ConfigHome().c_str());
  out.Append("/Tarnel/WebViewCache");
}

float WindowScaleFactor(void* window) { return 1.0f; }

void UserHomeFolder(GrowString& out) { out.Set(HomeDir().c_str()); }

void AppSupportFolder(GrowString& out, bool system) { out.Set(system ? "/etc/xdg" : ConfigHome().c_str()); }

void ModuleFolder(void* module, GrowString& out) {
  if (!module) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
      out.Set("");
      return;
    }
    path[n] = '\0';
    FolderOf(path, out);
    return;
  }
  Dl_info info;
  if (dladdr(module, &info) == 0 || !info.dli_fname) {
    out.Set("");
    return;
  }
  char* resolved = realpath(info.dli_fname, nullptr);
  FolderOf(resolved ? resolved : info.dli_fname, out);
  std::free(resolved);
}

void HostFolder(GrowString& out) { ModuleFolder(nullptr, out); }

void PluginFolder(GrowString& out, void* module) {
  // Any address inside this module names it when no handle was recorded.
  ModuleFolder(module ? module : reinterpret_cast<void*>(&PluginFolder), out);
}

void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugin, bool system) {
  out.Set(system ? "/usr/local/share/vst3/presets" : (HomeDir() + "/.vst3/presets").c_str());
  out.AppendPrintf(256, "/%s/%s", maker ? maker : "", plugin ? plugin : "");
}

}  // namespace fx
