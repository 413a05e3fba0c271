#pragma once
// Finding the web view runtime and starting an environment on it.
#include <webview2/WebView2.h>

namespace wv2 {

// The loader's file name, looked for beside the module that hosts the web view.
inline constexpr const char kLoaderFileName[] = "WebView2Loader.dll";
// Oldest installed runtime accepted (older ones lack the interfaces the host relies on).
inline constexpr int kMinimumRuntimeVersion[4] = {86, 0, 616, 0};

// Names the registry key that stands in for the installed runtime's entries. Unset, as it always is outside
// tests, the runtime is looked up where its updater registers it: machine-wide first, then for the user. Set,
// only the key it names under HKEY_CURRENT_USER is read (an empty or unreadable value finds no runtime), so a
// test points the lookup at a key of its own and neither sees the machine's runtime nor touches its entry.
inline constexpr const char kRuntimeKeyVariable[] = "TP_WEBVIEW2_RUNTIME_KEY";

// Starts creating an environment for the module that contains `codeInModule`: through WebView2Loader.dll
// beside that module when there is one, else through the installed (Evergreen) runtime. The outcome
// arrives at handler. Returns kFileNotFound when neither exists, or the start's own failure.
HRESULT StartEnvironment(const void* codeInModule, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The version in the last component of a runtime folder ("...\110.0.1587.40"); false when it is none.
bool ParseRuntimeVersion(const WChar* folder, int version[4]);
// a >= b, component by component.
bool VersionAtLeast(const int a[4], const int b[4]);

}  // namespace wv2
