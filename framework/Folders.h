#pragma once

#include "GrowString.h"

namespace fx {

// Per-user folders and module facts, as UTF-8 texts. No operation creates a folder or reports failure: when
// the system has no such folder the result is the empty text followed by the suffix.
// Windows: the shell's known folders with "\" separators. Linux: folders under $XDG_CONFIG_HOME (default
// ~/.config) with "/" separators and the same suffixes.

// The user's desktop.
void DesktopFolder(GrowString& out);
// The per-user folder for the plug-in's own files: local application data, a separator and the name.
void SettingsFolder(GrowString& out, const char* pluginName);
// The web view's browser cache: roaming application data followed by "\Tarnel\WebViewCache".
void BrowserCacheFolder(GrowString& out);
// The display scale of a window (its DPI / 96); 1.0 where the system cannot tell.
float WindowScaleFactor(void* window);

// Further folders of the family.
// The user's profile (home) folder.
void UserHomeFolder(GrowString& out);
// All-users application data when system is set, else per-user local application data.
void AppSupportFolder(GrowString& out, bool system);
// The folder of the module's file, with its trailing separator; empty when it cannot be had.
void ModuleFolder(void* module, GrowString& out);
// ModuleFolder of the process's main executable.
void HostFolder(GrowString& out);
// ModuleFolder of module, normally ModuleHandle().
void PluginFolder(GrowString& out, void* module);
// Where the VST 3 presets of a plug-in go: "VST3 Presets/<maker>/<plugin>" under the all-users application
// data folder when system is set, else under the user's documents folder.
void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugin, bool system);

// The handle under which the system loaded this module (recorded by the module's entry point; null when
// none did).
void* ModuleHandle();
void SetModuleHandle(void* module);

}  // namespace fx
