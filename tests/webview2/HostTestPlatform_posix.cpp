/*
 * Backs the test platform natively with one process-wide State: TestServices answers the host's
 * network, shell, key, cache and download calls from it, and environment creation goes to the fake
 * runtime. Attach installs the WebView2 host on those services. Pump runs the fake's queued tasks
 * in place of a message loop. State persists across tests unless a test sets it back.
 */
#include <cstdint>
#include <utility>

#include "HostTestPlatform.h"
#include "WebView2Host.h"

namespace hosttest {
namespace {

// Defaults: online, the shell opens URLs, nothing opened or posted yet.
struct State {
  bool online = true;
  bool shellWorks = true;
  std::vector<std::string> opens;
  std::vector<std::pair<void*, int32_t>> keys;
  std::string cache = "C:\\Users\\mix\\AppData\\Roaming\\Tarnel\\WebViewCache";
};
State& S() {
  static State s;
  return s;
}

class TestServices final : public fx::WebView2Services {
 public:
  HRESULT StartEnvironment(PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    return wv2fake::CreateEnvironment(nullptr, userDataFolder, options, handler);
  }
  // Records each key-down with its window so SpaceKeysAt can count per window.
  void PostKeyDown(void* window, int32_t key) override { S().keys.emplace_back(window, key); }
  bool IsOnline() override { return S().online; }
  // With the shell off it reports failure and records nothing.
  bool OpenInBrowser(void*, const char* url) override {
    if (!S().shellWorks) return false;
    S().opens.push_back(url);
    return true;
  }
  void CacheFolder(fx::GrowString& out) override { out.Set(S().cache.c_str()); }
  void DownloadFolder(fx::GrowString& out) override { out.Set(hosttest::DownloadFolder().c_str()); }
};

}  // namespace

wv2fake::Control& Fake() { return wv2fake::Runtime(); }
void Attach(fx::IWebView& view) { view.ReplaceImpl(fx::MakeWebView2Impl(view, std::make_unique<TestServices>())); }
// Yields 0x1010, 0x1020, and so on: distinct handles that are never dereferenced, so nothing needs
// freeing.
void* MakeParentWindow() {
  static uintptr_t next = 0x1000;
  next += 0x10;
  return reinterpret_cast<void*>(next);
}
void DestroyParentWindow(void*) {}
// maxMs is unused; the loop also stops once the fake has no pending task, so it returns false if
// done() never came true.
bool Pump(const std::function<bool()>& done, int) {
  while (!done() && Fake().PendingTasks() > 0) Fake().RunOne();
  return done();
}
int SpaceKeysAt(void* window) {
  int n = 0;
  // 32 is the space key's code.
  for (auto& k : S().keys) n += k.first == window && k.second == 32;
  return n;
}
bool HasTestShell() { return true; }
void SetOnline(bool online) { S().online = online; }
void SetShellWorks(bool works) { S().shellWorks = works; }
std::vector<std::string>& BrowserOpens() { return S().opens; }
void SetCacheFolder(const std::string& folder) { S().cache = folder; }
std::string DownloadFolder() { return "C:\\Users\\mix\\Desktop"; }
std::string CacheFolder() { return S().cache; }

}  // namespace hosttest
