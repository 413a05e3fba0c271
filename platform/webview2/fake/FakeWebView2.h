#pragma once
// A stand-in web view runtime for tests, on the same interface declarations as the real one. It completes
// creation asynchronously (through the thread's message loop on Windows, through RunPending elsewhere),
// records what the host asks of it, lets a test play the page's and the browser's part, and can fail
// creation at every step. Built as a static library and, on Windows, as a WebView2Loader.dll that tests
// place beside the module under test (the library then exports TpFakeWebView2Control).
#include <cstdint>
#include <functional>

#include <webview2/WebView2.h>

namespace wv2fake {

enum class Step : int32_t {
  EnvironmentStart,  // CreateCoreWebView2EnvironmentWithOptions returns the failure at once
  Environment,       // the environment handler hears the failure, with no environment
  EnvironmentNull,   // the environment handler hears success, with no environment
  ControllerStart,   // CreateCoreWebView2Controller returns the failure at once
  Controller,        // the controller handler hears the failure, with no controller
  ControllerNull,    // the controller handler hears success, with no controller
  WebViewNull,       // the controller has no web view
  NoWebView3,        // the web view offers neither ICoreWebView2_3 nor ICoreWebView2_4
  NoWebView4,        // the web view does not offer ICoreWebView2_4
  NoController2,     // the controller does not offer ICoreWebView2Controller2
};

// What a test sees of the runtime. Texts are UTF-8 and owned by the runtime (valid until the next call).
class Control {
 public:
  // Forgets the records, failures and settings (objects still alive stay alive).
  virtual void Reset() = 0;
  virtual void Fail(Step step, HRESULT result) = 0;
  // Navigate and NavigateToString go on to fire NavigationStarting and, unless cancelled,
  // NavigationCompleted (success), through the loop. On by default.
  virtual void SetAutoNavigate(bool on) = 0;
  // The JSON text that script completions receive; null gives them no text. "null" by default.
  virtual void SetScriptResult(const char* json) = 0;

  // Every call the host made, in order, one line each ("put_Bounds(0,0,801,601)", ...).
  virtual int32_t LogSize() = 0;
  virtual const char* LogEntry(int32_t index) = 0;

  virtual int32_t PendingTasks() = 0;
  // Runs what waits for the loop (elsewhere than Windows this is the loop); RunOne runs the next task only
  // (on Windows: whatever the thread's queue holds).
  virtual void RunPending() = 0;
  virtual void RunOne() = 0;
  // Runtime objects alive, and references to host objects (handlers, options) the runtime holds.
  virtual int32_t LiveObjects() = 0;
  virtual int32_t HeldHostObjects() = 0;
  // The parent window of the last controller asked for.
  virtual HWND LastParentWindow() = 0;
  virtual bool HasWebView() = 0;

  // The page's and the browser's part, on the live web view; false when there is none.
  // json null: the message cannot be read as JSON.
  virtual bool FireWebMessage(const char* json) = 0;
  virtual bool FireNavigationStarting(const char* uri, int32_t* cancelled) = 0;
  virtual bool FireNavigationCompleted(bool success) = 0;
  virtual bool FireNewWindow(const char* uri, int32_t* handled) = 0;
  // A download that the host cancels ends as interrupted (state 1) through the loop; FireDownloadProgress and
  // FireDownloadState act on the last download that was not cancelled and has not ended.
  virtual bool FireDownload(const char* uri, const char* mimeType, const char* proposedPath, int32_t* cancelled,
                            int32_t* handled) = 0;
  virtual bool FireDownloadProgress(int64_t received, int64_t total) = 0;
  virtual bool FireDownloadState(int32_t state) = 0;

 protected:
  ~Control() = default;
};

// The process's fake runtime.
Control& Runtime();
// The loader's entry point, as the real loader offers it.
HRESULT CreateEnvironment(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                          ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The loop underneath (one per platform).
void PostTask(std::function<void()> task);
void RunTasks();
void RunOneTask();
int32_t PendingTaskCount();

}  // namespace wv2fake

// The export of the fake loader library that hands out its Control.
using TpFakeWebView2ControlFn = wv2fake::Control* (*)();
