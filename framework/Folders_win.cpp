/*
 * Answers the folder and scale queries on Windows. KnownFolder asks the shell for a folder by
 * number and converts the UTF-16 answer to UTF-8. The settings, cache and preset queries then
 * append backslash-separated suffixes to that answer. ModuleFolder cuts the module's file name
 * after its last backslash. WindowScaleFactor looks up the per-window DPI query at run time and
 * keeps the found address in an atomic for later calls.
 */
#include <windows.h>
#include <shlobj.h>

#include <atomic>

#include "Folders.h"

namespace fx {

namespace {

// Shell folder numbers.
constexpr int kFolderDesktop = 0;
constexpr int kFolderPersonal = 5;
constexpr int kFolderAppData = 26;
constexpr int kFolderLocalAppData = 28;
constexpr int kFolderCommonAppData = 35;
constexpr int kFolderProfile = 40;

void KnownFolder(GrowString& out, int folder, int flags) {
  wchar_t path[MAX_PATH + 1] = {};
  // A failed lookup clears the answer, so callers get only their suffix.
  if (FAILED(SHGetFolderPathW(nullptr, folder | flags, nullptr, 0, path))) path[0] = 0;
  path[MAX_PATH] = 0;
  out.SetFromWide(path);
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
// Stays null while no lookup has found the function, so later calls try the lookup again.
std::atomic<GetDpiForWindowFn> gGetDpiForWindow{nullptr};

}  // namespace

void DesktopFolder(GrowString& out) { KnownFolder(out, kFolderDesktop, 0); }

void SettingsFolder(GrowString& out, const char* pluginName) {
  KnownFolder(out, kFolderLocalAppData, 0);
  out.AppendPrintf(256, "\\%s", pluginName ? pluginName : "");
}

void BrowserCacheFolder(GrowString& out) {
  KnownFolder(out, kFolderAppData, 0);
  out.Append("\\Tarnel\\WebViewCache");
}

float WindowScaleFactor(void* window) {
  GetDpiForWindowFn query = gGetDpiForWindow.load(std::memory_order_acquire);
  if (!query) {
    // Not every Windows has the per-window query; look it up at run time. The library stays loaded.
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
      query = reinterpret_cast<GetDpiForWindowFn>(
          reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
      gGetDpiForWindow.store(query, std::memory_order_release);
    }
  }
  if (query) {
    // An invalid window answers 0; a scale of 0 would collapse every size computed from it.
    const UINT dpi = query(static_cast<HWND>(window));
    // For example, 144 DPI gives 1.5 and 96 DPI gives 1.0.
    if (dpi > 0) return float(dpi) / 96.0f;
  }
  return 1.0f;
}

void UserHomeFolder(GrowString& out) { KnownFolder(out, kFolderProfile, 0); }

void AppSupportFolder(GrowString& out, bool system) {
  KnownFolder(out, system ? kFolderCommonAppData : kFolderLocalAppData, 0);
}

void ModuleFolder(void* module, GrowString& out) {
  wchar_t path[257] = {};
  const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), path, 256);
  // Cleared first so that every early return leaves the empty text.
  out.Set("");
  if (n == 0 || n > 256) return;
  path[256] = 0;
  // The last backslash before the final character ends the folder.
  int cut = -1;
  // Starting before the last character keeps a trailing backslash from counting. For
  // C:\Host\app.exe, n is 15, cut is 7 and the result is C:\Host\.
  for (int i = int(n) - 2; i >= 0; --i) {
    if (path[i] == L'\\') {
      cut = i;
      break;
    }
  }
  if (cut < 0) return;
  path[cut + 1] = 0;
  out.SetFromWide(path);
}

void HostFolder(GrowString& out) { ModuleFolder(nullptr, out); }

// A null module names the main executable here, as GetModuleFileNameW does for null.
void PluginFolder(GrowString& out, void* module) { ModuleFolder(module, out); }

void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugin, bool system) {
  KnownFolder(out, system ? kFolderCommonAppData : kFolderPersonal, 0);
  out.AppendPrintf(256, "\\VST3 Presets\\%s\\%s", maker ? maker : "", plugin ? plugin : "");
}

}  // namespace fx
