#pragma once
// What the web view host tests need of the platform they run on: natively the portable host with test
// services and the fake runtime linked in; on Windows (wine) the module's own host with the fake runtime as
// WebView2Loader.dll beside the test, real windows and a real message loop.
#include <functional>
#include <string>
#include <vector>

#include "FakeWebView2.h"
#include "IWebView.h"

namespace hosttest {

wv2fake::Control& Fake();
// Gives view the host under test (on Windows it already has it).
void Attach(fx::IWebView& view);
void* MakeParentWindow();
void DestroyParentWindow(void* window);
// Runs the loop until done() holds or about maxMs passed; returns done().
bool Pump(const std::function<bool()>& done, int maxMs = 5000);
// Space key-downs that reached window.
int SpaceKeysAt(void* window);
// The test services' shell and network (native only: on Windows the real ones would open a browser).
bool HasTestShell();
void SetOnline(bool online);
void SetShellWorks(bool works);
std::vector<std::string>& BrowserOpens();
void SetCacheFolder(const std::string& folder);
// The folder downloads go to by default, and the cache folder the host hands the runtime.
std::string DownloadFolder();
std::string CacheFolder();

}  // namespace hosttest
