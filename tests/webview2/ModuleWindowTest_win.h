#pragma once
// What the tests that open a plug-in module's editor under wine share: a copy of the module's bundle in a
// folder of the case's own (with the fake runtime as WebView2Loader.dll beside the binary when asked), a
// host window, the message loop, the fake the module loaded, and the installed runtime's registry entry moved
// to a key of the test's own.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FakeWebView2.h"

#include "../support/Environment.h"

namespace moduletest {

// Copies <bundle>/<binaryInBundle> to <temp>/<tag>-<pid>/<caseName>/<bundle name>/<binaryInBundle>, and the
// fake loader (TP_FAKE_LOADER) beside it when withLoader. Returns the copy's bundle folder.
std::filesystem::path CopyBundle(const std::filesystem::path& bundle, const std::filesystem::path& binaryInBundle,
                                 const std::string& tag, const std::string& caseName, bool withLoader);

// The installed runtime's registry entry, moved for this process (wv2::kRuntimeKeyVariable) to a key of its
// own under a test-only path in HKEY_CURRENT_USER. While nothing is registered the module finds no installed
// runtime, whatever the machine has; Register enters a runtime folder as the updater does. The object takes
// its key (and the test-only path once it is empty) and the variable with it.
class RuntimeEntry {
 public:
  RuntimeEntry();
  ~RuntimeEntry();
  RuntimeEntry(const RuntimeEntry&) = delete;
  RuntimeEntry& operator=(const RuntimeEntry&) = delete;
  bool Register(const std::filesystem::path& runtimeFolder);

 private:
  std::wstring key;
};

// Whether this process's key is still there (no RuntimeEntry should leave it behind).
bool RuntimeEntryLeft();

HWND MakeHostWindow();

// Runs the thread's message loop until done() holds or maxMs passed; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD maxMs = 10000);

// Whether the fake recorded a call starting with prefix.
bool Logged(wv2fake::Control& fake, const std::string& prefix);
// Calls recorded starting with prefix.
int CountLogged(wv2fake::Control& fake, const std::string& prefix);

// The fake runtime of the library already loaded from path; null when no such library is loaded.
wv2fake::Control* LoadedFake(const std::filesystem::path& library);

}  // namespace moduletest
