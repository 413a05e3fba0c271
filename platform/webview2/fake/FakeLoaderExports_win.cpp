// The fake runtime as a loader library: the loader's entry point, the installed runtime's entry point (so the
// same file can stand in for either), and the test's handle on the fake.
#include "FakeWebView2.h"

extern "C" {

__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return wv2fake::CreateEnvironment(browserExecutableFolder, userDataFolder, options, handler);
}

__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL checkFlag, int32_t runtimeType, PCWSTR userDataFolder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ICoreWebView2EnvironmentOptions* typed = nullptr;
  if (options) options->QueryInterface(wv2::Iid<ICoreWebView2EnvironmentOptions>::value, reinterpret_cast<void**>(&typed));
  const HRESULT result = wv2fake::CreateEnvironment(nullptr, userDataFolder, typed, handler);
  if (typed) typed->Release();
  return result;
}

__declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return 1; }

__declspec(dllexport) wv2fake::Control* TpFakeWebView2Control() { return &wv2fake::Runtime(); }

}
