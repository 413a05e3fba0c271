/*
 * Hosts a browser control for an owner IWebView in three asynchronous steps. OpenWebView asks the
 * services for an environment, OnEnvironmentCreated asks it for a controller, and
 * OnControllerCreated configures it, injects the key scripts, registers the event handlers,
 * applies the bounds and tells the owner. Every runtime callback reaches the host through a shared
 * Session whose impl pointer EndCreation and DisposeWebView clear, so late callbacks do nothing.
 * Navigation is held to the document last loaded, web addresses meant for new windows go to the
 * user's browser, and downloads pass through the owner's hooks for permission and path and are
 * followed until they settle.
 */
#include "WebView2Host.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <webview2/ComHelpers.h>
#include <webview2/EnvironmentOptions.h>

#include "IWebView.h"
#include "WideFromUtf8.h"

namespace fx {
namespace {

using wv2::ComPtr;
using wv2::MakeCallback;
using wv2::TaskString;

// The four scripts that run at the start of every document, before the document's own.
constexpr const char* kInjectedScripts[] = {
    "function IFxSendMsg(m) {window.chrome.webview.postMessage(m)};",
    "document.addEventListener('keydown', function(e) { if(document.activeElement.type != \"text\") { "
    "IFxSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, "
    "'A': e.altKey, 'isUp': false}); }});",
    "document.addEventListener('keydown', function(e) { if(document.activeElement.type != \"text\" && "
    "e.keyCode == 32) { IFxSendMsg('kp32'); }});",
    "document.addEventListener('keyup', function(e) { if(document.activeElement.type != \"text\") { "
    "IFxSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, "
    "'A': e.altKey, 'isUp': true}); }});",
};

// The cache folder is handed over as an empty text when it would not fit the runtime's path limit.
constexpr int32_t kMaxCacheFolderUnits = 4096;
// Cap passed to Printf when LoadLocalFile builds its address from the host name and the file name.
constexpr int32_t kMaxLocalFileUrl = 2048;

// An empty wide text, used wherever a missing or oversized text must still be handed over as a
// valid pointer.
const wv2::WChar kNoText[] = {0};

// Pixel rectangle with exclusive right and bottom edges, kept so it can be reapplied once the
// controller exists.
struct Bounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A float rounded up to a whole pixel; values that are no number or beyond 32 bits saturate.
int32_t Ceil(float v) {
  // NaN maps to 0 because it has no side to saturate to.
  if (std::isnan(v)) return 0;
  const double c = std::ceil(double(v));
  if (c >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (c <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(c);
}
// Adds one, but holds at INT32_MAX instead of overflowing.
int32_t PlusOne(int32_t v) { return v == std::numeric_limits<int32_t>::max() ? v : v + 1; }

// Example: x=10.2, w=100 gives left Ceil(10.2)=11 and right PlusOne(Ceil(110.2))=112, so the right
// edge lies one past the rounded-up far side.
Bounds BoundsFor(float x, float y, float w, float h) {
  return Bounds{Ceil(x), Ceil(y), PlusOne(Ceil(x + w)), PlusOne(Ceil(y + h))};
}

// Copies the four edges field by field into the runtime's RECT.
RECT ToRect(const Bounds& b) {
  RECT r;
  r.left = b.left;
  r.top = b.top;
  r.right = b.right;
  r.bottom = b.bottom;
  return r;
}

// A null text from the runtime becomes an empty string rather than being read.
void FromWide(const wv2::WChar* text, GrowString& out) { out.SetFromWide(text ? text : kNoText); }

// Stops at the end of prefix; a shorter text fails on its terminating NUL, so it is never read
// beyond its end.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// An http or https address with something after the scheme, and no blanks or control characters that a
// shell could read as more than one argument.
bool IsWebAddress(const char* url) {
  const char* rest = StartsWithNoCase(url, "https://") ? url + 8 : StartsWithNoCase(url, "http://") ? url + 7 : nullptr;
  if (!rest || !*rest) return false;
  // The scan starts at url, so the scheme is checked too; any byte at or below space, DEL or a
  // double quote rejects the whole address.
  for (const char* p = url; *p; ++p)
    if (static_cast<unsigned char>(*p) <= 0x20 || *p == 0x7F || *p == '"') return false;
  return true;
}

class WebView2Impl;

// What a callback reaches its host through. The host cuts the link when it gives up the creation or the
// control the callback belongs to, so late callbacks find nobody.
struct Session {
  // Cleared by EndCreation or DisposeWebView; every callback tests it before touching the host.
  WebView2Impl* impl = nullptr;
};
using SessionRef = std::shared_ptr<Session>;

// One download's operation and its two event registrations; each flag is true only when its
// registration succeeded, so StopWatching removes only what was added.
struct DownloadWatch {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  EventRegistrationToken bytesToken{};
  EventRegistrationToken stateToken{};
  bool watchingBytes = false;
  bool watchingState = false;
};

// The owner reference must outlive this object; every method that touches the runtime first checks
// that the control is present.
class WebView2Impl final : public IWebViewImpl {
 public:
  WebView2Impl(IWebView& owner, std::unique_ptr<WebView2Services> services)
      : mIWebView(owner), mServices(std::move(services)) {}
  // Disposing here cuts the session link, so callbacks arriving after destruction find impl null.
  ~WebView2Impl() override { DisposeWebView(); }

  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale) override;
  void DisposeWebView() override;
  void SetWebViewHidden(bool hide) override;
  void LoadHtmlString(const char* html) override;
  void NavigateToUrl(const char* url) override;
  void LoadLocalFile(const char* fileName, const char* bundleId) override;
  void ReloadPage() override;
  void EvaluateJavaScript(const char* script, ScriptCompletion completion) override;
  void SetViewBounds(float x, float y, float w, float h, float scale) override;
  void GetContentFolder(GrowString& out) const override { out.Set(mContentFolder.Get()); }
  void DefaultDownloadPath(const char* fileName, GrowString& localPath) const override;

  void OnEnvironmentCreated(HRESULT result, ICoreWebView2Environment* environment);
  void OnControllerCreated(HRESULT result, ICoreWebView2Controller* controller);
  void OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args);
  void OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args);
  void OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args);
  void OnDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args, const SessionRef& session);
  void OnDownloadBytesReceived(ICoreWebView2DownloadOperation* operation);
  void OnDownloadStateChanged(const std::shared_ptr<DownloadWatch>& watch, ICoreWebView2DownloadOperation* operation);

 private:
  // Which kind of document was loaded last; IsOwnDocument decides from it which navigations may
  // proceed.
  enum class Document { kNone, kString, kUrl, kLocalFile };

  void EndCreation();
  void RegisterHandlers();
  void ApplyBounds();
  bool IsOwnDocument(const char* uri) const;
  void StopWatching(DownloadWatch& watch);
  void Navigate(const char* url);

  IWebView& mIWebView;
  std::unique_ptr<WebView2Services> mServices;
  void* mParentWindow = nullptr;
  ComPtr<ICoreWebView2Controller> mController;
  ComPtr<ICoreWebView2> mCoreWebView;
  ComPtr<ICoreWebView2Environment> mEnvironment;
  EventRegistrationToken mWebMessageReceivedToken{};
  EventRegistrationToken mNavigationStartingToken{};
  EventRegistrationToken mNavigationCompletedToken{};
  EventRegistrationToken mNewWindowRequestedToken{};
  EventRegistrationToken mDownloadStartingToken{};
  // Set only when add_DownloadStarting succeeded, so disposal removes a registration that really
  // exists.
  bool mHasDownloadStartingToken = false;
  // Watches of downloads still in progress, each removed once its state settles.
  std::vector<std::shared_ptr<DownloadWatch>> mDownloads;
  // Visibility requested before the controller existed, applied when it arrives.
  bool mVisibleOnCreate = true;
  // Folder of the last local file loaded, empty when the file name had no folder part.
  GrowString mContentFolder;
  // Last requested bounds, applied at creation and on every resize.
  Bounds mBounds;
  SessionRef mSession;  // the creation or control in hand; null while idle
  Document mDocument = Document::kNone;
  // The exact address given to NavigateToUrl; empty for the other kinds.
  std::string mDocumentUrl;
};

void* WebView2Impl::OpenWebView(void* parent, float x, float y, float w, float h, float scale) {
  // One control per owner: a second opening replaces the first rather than leaving it orphaned.
  DisposeWebView();
  // The earlier control is already gone at this point, even when the call fails for want of a
  // parent.
  if (!parent) return nullptr;
  mParentWindow = parent;
  mBounds = BoundsFor(x, y, w, h);

  GrowString cache;
  mServices->CacheFolder(cache);
  WideFromUtf8 cacheWide(cache.Get());
  // The terminator counts toward the limit: a folder of 4095 units passes (4095+1 is not above
  // 4096), one of 4096 falls back to kNoText.
  const wv2::WChar* userDataFolder = cacheWide.GetLength() + 1 > kMaxCacheFolderUnits ? kNoText : cacheWide.Get();

  auto options = wv2::EnvironmentOptions::Make();
  options->put_AllowSingleSignOnUsingOSPrimaryAccount(0);
  options->put_ExclusiveUserDataFolderAccess(0);
  options->put_IsCustomCrashReportingEnabled(0);

  // The session exists before creation starts, so a handler that runs at once already finds the
  // host.
  auto session = std::make_shared<Session>();
  session->impl = this;
  mSession = session;
  auto handler = MakeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [session](HRESULT result, ICoreWebView2Environment* environment) {
        if (session->impl) session->impl->OnEnvironmentCreated(result, environment);
        return wv2::kOk;
      });
  const HRESULT started = mServices->StartEnvironment(
      userDataFolder, static_cast<ICoreWebView2EnvironmentOptions*>(options.Get()), handler.Get());
  if (wv2::Failed(started)) {
    // No runtime, or it refused at once: no control will come, and the caller hears so.
    if (mSession == session) EndCreation();
    return nullptr;
  }
  // A non-null return only means creation has started; the owner hears of success through
  // OnWebViewCreated.
  return parent;
}

// Unlike DisposeWebView, this removes no handlers; a failed creation has none registered, and any
// that exist are cut off by the cleared session.
void WebView2Impl::EndCreation() {
  if (mSession) mSession->impl = nullptr;
  mSession.reset();
  if (mController) mController->Close();
  mCoreWebView.Reset();
  mController.Reset();
  mEnvironment.Reset();
}

void WebView2Impl::OnEnvironmentCreated(HRESULT result, ICoreWebView2Environment* environment) {
  if (wv2::Failed(result) || !environment) {
    EndCreation();
    return;
  }
  // Kept so the controller can be created from it.
  mEnvironment = ComPtr<ICoreWebView2Environment>::Share(environment);
  // The same session is captured, so giving up before the controller arrives reaches this callback
  // too.
  SessionRef session = mSession;
  auto handler = MakeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [session](HRESULT code, ICoreWebView2Controller* controller) {
        if (session->impl) {
          session->impl->OnControllerCreated(code, controller);
        } else if (controller) {
          controller->Close();  // given up while it was being made
        }
        return wv2::kOk;
      });
  const HRESULT started =
      mEnvironment->CreateCoreWebView2Controller(static_cast<HWND>(mParentWindow), handler.Get());
  // As in OpenWebView, a creation that has since been replaced is left alone.
  if (wv2::Failed(started) && mSession == session) EndCreation();
}

void WebView2Impl::OnControllerCreated(HRESULT result, ICoreWebView2Controller* controller) {
  if (wv2::Failed(result) || !controller) {
    EndCreation();
    return;
  }
  mController = ComPtr<ICoreWebView2Controller>::Share(controller);
  // A controller without a web view cannot be used and ends the creation.
  mController->get_CoreWebView2(mCoreWebView.Put());
  if (!mCoreWebView) {
    EndCreation();
    return;
  }
  // Applies any SetWebViewHidden call made while creation was still pending.
  mController->put_IsVisible(mVisibleOnCreate ? 1 : 0);

  ComPtr<ICoreWebView2Settings> settings;
  mCoreWebView->get_Settings(settings.Put());
  if (settings) {
    // Context menus and developer tools follow the owner's debug setting; scripts, dialogs and web
    // messages are always enabled.
    const BOOL debug = mIWebView.HasDebugFeatures() ? 1 : 0;
    settings->put_IsScriptEnabled(1);
    settings->put_AreDefaultScriptDialogsEnabled(1);
    settings->put_IsWebMessageEnabled(1);
    settings->put_AreDefaultContextMenusEnabled(debug);
    settings->put_AreDevToolsEnabled(debug);
  }

  // The first script defines IFxSendMsg, which the other three call to post key events from
  // outside text fields to OnWebMessageReceived.
  for (const char* script : kInjectedScripts) {
    auto done = MakeCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [](HRESULT, LPCWSTR) { return wv2::kOk; });
    // The completion handler does nothing; a failure to add a script is not reported.
    mCoreWebView->AddScriptToExecuteOnDocumentCreated(WideFromUtf8(script).Get(), done.Get());
  }

  // Handlers are in place before OnWebViewCreated, so the first navigation the owner starts is
  // already filtered.
  RegisterHandlers();

  if (!mIWebView.IsOpaque()) {
    // Without the second controller interface the background simply stays opaque.
    if (auto controller2 = mController.As<ICoreWebView2Controller2>()) {
      COREWEBVIEW2_COLOR transparent = {0, 0, 0, 0};
      controller2->put_DefaultBackgroundColor(transparent);
    }
  }
  // Bounds set by SetViewBounds during creation took no effect then and are applied here.
  mController->put_Bounds(ToRect(mBounds));
  mIWebView.OnWebViewCreated();
}

void WebView2Impl::RegisterHandlers() {
  // Every handler captures this session, so after disposal or a new opening the old handlers do
  // nothing.
  SessionRef session = mSession;
  auto onMessage = MakeCallback<ICoreWebView2WebMessageReceivedEventHandler>(
      [session](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (session->impl && args) session->impl->OnWebMessageReceived(args);
        return wv2::kOk;
      });
  mCoreWebView->add_WebMessageReceived(onMessage.Get(), &mWebMessageReceivedToken);
  auto onStarting = MakeCallback<ICoreWebView2NavigationStartingEventHandler>(
      [session](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (session->impl && args) session->impl->OnNavigationStarting(args);
        return wv2::kOk;
      });
  mCoreWebView->add_NavigationStarting(onStarting.Get(), &mNavigationStartingToken);
  auto onCompleted = MakeCallback<ICoreWebView2NavigationCompletedEventHandler>(
      [session](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        if (session->impl && args) session->impl->OnNavigationCompleted(args);
        return wv2::kOk;
      });
  mCoreWebView->add_NavigationCompleted(onCompleted.Get(), &mNavigationCompletedToken);
  auto onNewWindow = MakeCallback<ICoreWebView2NewWindowRequestedEventHandler>(
      [session](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (session->impl && args) session->impl->OnNewWindowRequested(args);
        return wv2::kOk;
      });
  mCoreWebView->add_NewWindowRequested(onNewWindow.Get(), &mNewWindowRequestedToken);
  // Download events exist only on ICoreWebView2_4; without it, the runtime handles downloads
  // itself.
  if (auto webView4 = mCoreWebView.As<ICoreWebView2_4>()) {
    auto onDownload = MakeCallback<ICoreWebView2DownloadStartingEventHandler>(
        [session](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
          if (session->impl && args) session->impl->OnDownloadStarting(args, session);
          return wv2::kOk;
        });
    mHasDownloadStartingToken =
        !wv2::Failed(webView4->add_DownloadStarting(onDownload.Get(), &mDownloadStartingToken));
  }
}

void WebView2Impl::DisposeWebView() {
  // The session link is cut first, so callbacks raised by the teardown below find nobody.
  if (mSession) mSession->impl = nullptr;
  mSession.reset();
  // Download registrations are removed while their operations are still held.
  for (auto& watch : mDownloads) StopWatching(*watch);
  mDownloads.clear();
  // Both are present only after a successful OnControllerCreated, the only place where the
  // handlers are registered.
  if (mCoreWebView && mController) {
    // The runtime would drop the handlers with the control; removing them first leaves nothing of this
    // host in the runtime's hands however long it keeps the web view.
    mCoreWebView->remove_WebMessageReceived(mWebMessageReceivedToken);
    mCoreWebView->remove_NavigationStarting(mNavigationStartingToken);
    mCoreWebView->remove_NavigationCompleted(mNavigationCompletedToken);
    mCoreWebView->remove_NewWindowRequested(mNewWindowRequestedToken);
    if (mHasDownloadStartingToken) {
      if (auto webView4 = mCoreWebView.As<ICoreWebView2_4>()) webView4->remove_DownloadStarting(mDownloadStartingToken);
    }
  }
  mHasDownloadStartingToken = false;
  if (mController) mController->Close();
  mCoreWebView.Reset();
  mController.Reset();
  mEnvironment.Reset();
  // With the document state cleared, a fresh control starts out accepting only about:blank.
  mDocument = Document::kNone;
  mDocumentUrl.clear();
}

void WebView2Impl::SetWebViewHidden(bool hide) {
  if (mController) {
    mController->put_IsVisible(hide ? 0 : 1);
  } else {
    // Remembered for the next creation; a control that already exists is changed at once instead.
    mVisibleOnCreate = !hide;
  }
}

void WebView2Impl::LoadHtmlString(const char* html) {
  if (!mCoreWebView) return;
  // The kind is recorded before navigating, so OnNavigationStarting accepts the data: address this
  // produces.
  mDocument = Document::kString;
  mDocumentUrl.clear();
  mCoreWebView->NavigateToString(WideFromUtf8(html).Get());
}

// Callers check mCoreWebView first; this helper does not.
void WebView2Impl::Navigate(const char* url) {
  mCoreWebView->Navigate(WideFromUtf8(url).Get());
}

void WebView2Impl::NavigateToUrl(const char* url) {
  if (!mCoreWebView) return;
  mDocument = Document::kUrl;
  // Stored verbatim; IsOwnDocument accepts it exactly or with one trailing slash.
  mDocumentUrl = url;
  Navigate(url);
}

void WebView2Impl::LoadLocalFile(const char* fileName, const char* bundleId) {
  if (!mCoreWebView) return;
  const char* lastSeparator = nullptr;
  for (const char* p = fileName; *p; ++p)
    if (*p == '\\' || *p == '/') lastSeparator = p;
  GrowString folder;
  if (lastSeparator && lastSeparator > fileName) folder.Set(fileName, int32_t(lastSeparator - fileName));
  const char* name = lastSeparator ? lastSeparator + 1 : fileName;

  // Without ICoreWebView2_3 no folder is mapped, though the navigation below still goes to the
  // mapped host name.
  if (auto webView3 = mCoreWebView.As<ICoreWebView2_3>()) {
    webView3->SetVirtualHostNameToFolderMapping(WideFromUtf8(kLocalFileHost).Get(), WideFromUtf8(folder.Get()).Get(),
                                                COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS);
  }
  mContentFolder.Set(folder.Get());
  GrowString url;
  url.Printf(kMaxLocalFileUrl, "https://%s/%s", kLocalFileHost, name);
  mDocument = Document::kLocalFile;
  // Local files are matched by the host prefix, so no exact address is kept.
  mDocumentUrl.clear();
  Navigate(url.Get());
}

void WebView2Impl::ReloadPage() {
  if (mCoreWebView) mCoreWebView->Reload();
}

void WebView2Impl::EvaluateJavaScript(const char* script, ScriptCompletion completion) {
  if (!mCoreWebView) return;  // nothing to run it in; the completion never runs
  // The session is captured so that a result arriving after disposal is dropped rather than passed
  // to a gone owner.
  SessionRef session = mSession;
  auto handler = MakeCallback<ICoreWebView2ExecuteScriptCompletedHandler>(
      [session, completion = std::move(completion)](HRESULT, LPCWSTR result) {
        // A result after the control was given up may find its owner gone.
        if (!session->impl || !result || !completion) return wv2::kOk;
        // The runtime hands back the script's result as JSON text, which the completion receives
        // as UTF-8.
        GrowString text;
        text.SetFromWide(result);
        completion(text.Get());
        return wv2::kOk;
      });
  mCoreWebView->ExecuteScript(WideFromUtf8(script).Get(), handler.Get());
}

void WebView2Impl::SetViewBounds(float x, float y, float w, float h, float scale) {
  // Scale is applied before rounding. Example: x=10, w=100, scale 1.5 gives left 15 and right
  // PlusOne(165)=166.
  mBounds = BoundsFor(x * scale, y * scale, w * scale, h * scale);
  ApplyBounds();
}

void WebView2Impl::ApplyBounds() {
  // Zoom stays 1.0 because scaling already went into the pixel bounds; without a controller the
  // bounds wait in mBounds.
  if (mController) mController->SetBoundsAndZoomFactor(ToRect(mBounds), 1.0);
}

// Example: folder "D:\\dl" and name "a/b.txt" give "D:\\dl\\b.txt"; an empty folder leaves only
// the cleaned name.
void WebView2Impl::DefaultDownloadPath(const char* fileName, GrowString& localPath) const {
  GrowString folder, name;
  mServices->DownloadFolder(folder);
  SafeDownloadFileName(fileName, name);
  localPath.Set(folder.Get());
  if (!localPath.IsEmpty()) localPath.Append("\\");
  localPath.Append(name.Get());
}

void WebView2Impl::OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args) {
  TaskString json;
  // A message the runtime cannot give as JSON is ignored.
  if (wv2::Failed(args->get_WebMessageAsJson(json.Put())) || !json) return;
  // The count stops at the limit plus one, so an oversized message is dropped without measuring
  // all of it.
  if (wv2::BoundedLength(json.Get(), size_t(kMaxPageMessageUnits) + 1) > size_t(kMaxPageMessageUnits)) return;
  GrowString text;
  text.SetFromWide(json.Get());
  if (text.IsEmpty()) return;
  // The message arrives as JSON, so the string posted by the space-bar script carries its quotes.
  if (std::strcmp(text.Get(), "\"kp32\"") == 0) {
    // The page's space bar belongs to the host (transport start and stop).
    mServices->PostKeyDown(mParentWindow, 32);
    return;
  }
  // Every other message goes to the owner as UTF-8 JSON text.
  mIWebView.OnPageMessage(text.Get());
}

bool WebView2Impl::IsOwnDocument(const char* uri) const {
  // about:blank is accepted whatever was loaded.
  if (std::strcmp(uri, "about:blank") == 0) return true;
  switch (mDocument) {
    case Document::kString:
      return StartsWithNoCase(uri, "data:");
    case Document::kUrl:
      return mDocumentUrl == uri || mDocumentUrl + "/" == uri;
    case Document::kLocalFile: {
      GrowString prefix;
      // Any path under the mapped host passes, case-insensitively.
      prefix.Printf(256, "https://%s/", kLocalFileHost);
      return StartsWithNoCase(uri, prefix.Get());
    }
    case Document::kNone:
      break;
  }
  return false;
}

void WebView2Impl::OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  TaskString uri;
  args->get_Uri(uri.Put());
  GrowString target;
  FromWide(uri.Get(), target);
  // Only the document this host loaded may show here: any other page would get the script bridge.
  if (!IsOwnDocument(target.Get()) || !mIWebView.AllowNavigation(target.Get())) args->put_Cancel(1);
}

void WebView2Impl::OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = 0;
  // A failed read of the outcome counts as failure, and the owner hears nothing.
  if (!wv2::Failed(args->get_IsSuccess(&success)) && success) mIWebView.OnWebContentLoaded();
}

void WebView2Impl::OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  TaskString uri;
  args->get_Uri(uri.Put());
  GrowString target;
  FromWide(uri.Get(), target);
  // IsWebAddress accepts only http and https addresses without blanks, controls or quotes.
  if (!IsWebAddress(target.Get())) {
    // Files, scripts and other schemes open nowhere: marked handled, no window comes.
    args->put_Handled(1);
    return;
  }
  // When offline, or when the shell refuses, the event stays unhandled and the runtime follows its
  // default.
  if (mServices->IsOnline() && mServices->OpenInBrowser(mParentWindow, target.Get())) args->put_Handled(1);
}

void WebView2Impl::OnDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args, const SessionRef& session) {
  // Marked handled before anything else, so every path below settles the download here.
  args->put_Handled(1);
  ComPtr<ICoreWebView2DownloadOperation> operation;
  args->get_DownloadOperation(operation.Put());
  TaskString mime;
  if (operation) operation->get_MimeType(mime.Put());
  GrowString mimeType;
  FromWide(mime.Get(), mimeType);
  if (!operation) {
    // Nothing to follow or to report on: refused outright.
    args->put_Cancel(1);
    return;
  }
  // A refused download is cancelled here, so nothing is written anywhere, and then takes the same course as
  // any other: its path is chosen and its handlers are registered, so the owner hears it end as failed.
  // An owner that gives up the control from within its hooks leaves nobody to follow the download: it is
  // cancelled rather than left to the runtime's own path.
  if (!mIWebView.AllowDownload(mimeType.Get()) || !session->impl) args->put_Cancel(1);
  if (!session->impl) return;
  TaskString proposed;
  args->get_ResultFilePath(proposed.Put());
  GrowString proposedPath, localPath;
  FromWide(proposed.Get(), proposedPath);
  // The owner's hook can also dispose the control, hence the second check below.
  mIWebView.ChooseDownloadPath(proposedPath.Get(), localPath);
  if (!session->impl) {
    args->put_Cancel(1);
    return;
  }
  if (localPath.IsEmpty()) {
    // No place for it: the runtime's own choice of path is not taken either.
    args->put_Cancel(1);
  } else {
    args->put_ResultFilePath(WideFromUtf8(localPath.Get()).Get());
  }

  // Each download keeps its own registrations, so a second one cannot strand the first one's handlers.
  auto watch = std::make_shared<DownloadWatch>();
  watch->operation = operation;
  // The state handler holds the watch only weakly, so once the watch leaves mDownloads a late
  // state event finds nothing.
  std::weak_ptr<DownloadWatch> weak = watch;
  auto onBytes = MakeCallback<ICoreWebView2BytesReceivedChangedEventHandler>(
      [session](ICoreWebView2DownloadOperation* sender, IUnknown*) {
        if (session->impl && sender) session->impl->OnDownloadBytesReceived(sender);
        return wv2::kOk;
      });
  auto onState = MakeCallback<ICoreWebView2StateChangedEventHandler>(
      [session, weak](ICoreWebView2DownloadOperation* sender, IUnknown*) {
        auto watch = weak.lock();
        if (session->impl && watch && sender) session->impl->OnDownloadStateChanged(watch, sender);
        return wv2::kOk;
      });
  // A failed registration leaves its flag false, and that event is then never reported for this
  // download.
  watch->watchingBytes = !wv2::Failed(operation->add_BytesReceivedChanged(onBytes.Get(), &watch->bytesToken));
  watch->watchingState = !wv2::Failed(operation->add_StateChanged(onState.Get(), &watch->stateToken));
  mDownloads.push_back(watch);
}

void WebView2Impl::OnDownloadBytesReceived(ICoreWebView2DownloadOperation* operation) {
  INT64 received = 0, total = 0;
  // Failed reads leave the counts at 0.
  operation->get_BytesReceived(&received);
  operation->get_TotalBytesToReceive(&total);
  mIWebView.OnDownloadProgress(received, total);
}

void WebView2Impl::StopWatching(DownloadWatch& watch) {
  // A watch without an operation has nothing registered.
  if (!watch.operation) return;
  if (watch.watchingBytes) watch.operation->remove_BytesReceivedChanged(watch.bytesToken);
  if (watch.watchingState) watch.operation->remove_StateChanged(watch.stateToken);
  // Cleared flags make a second call harmless, as when disposal follows a settled download.
  watch.watchingBytes = watch.watchingState = false;
}

void WebView2Impl::OnDownloadStateChanged(const std::shared_ptr<DownloadWatch>& watch,
                                          ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  // In-progress updates and unreadable states are ignored; only settled states go on.
  if (wv2::Failed(operation->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
  // The operation is held here so it stays usable for reading the path after the watch is stopped
  // and dropped.
  auto keep = ComPtr<ICoreWebView2DownloadOperation>::Share(operation);
  StopWatching(*watch);
  // The first matching entry is erased; each watch is added once.
  for (auto it = mDownloads.begin(); it != mDownloads.end(); ++it)
    if (*it == watch) {
      mDownloads.erase(it);
      break;
    }
  TaskString resultPath;
  keep->get_ResultFilePath(resultPath.Put());
  GrowString path;
  FromWide(resultPath.Get(), path);
  if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    mIWebView.OnDownloadFinished(path.Get());
  } else {
    mIWebView.OnDownloadFailed(path.Get());
  }
}

// Example: "com1.txt" gives stem "COM1" and is a device name; "nul .txt" trims to "NUL"; "COM10"
// has five characters and passes.
bool IsDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
    return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

// Example: "../..:evil.txt" keeps "..:evil.txt" after the last separator, loses the colon to
// "..evil.txt", then its leading dots to "evil.txt".
void SafeDownloadFileName(const char* text, GrowString& out) {
  if (!text) text = "";
  const char* name = text;
  for (const char* p = text; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  std::string clean;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Control bytes, DEL and the characters the system forbids in names are dropped; bytes of 0x80
    // and above stay, so UTF-8 survives.
    if (c < 0x20 || c == 0x7F || std::strchr("<>:\"|?*", c)) continue;
    clean.push_back(char(c));
  }
  // Leading dots and blanks go, so nothing like ".." is left over to climb out of the folder.
  size_t first = clean.find_first_not_of(". ");
  clean = first == std::string::npos ? std::string() : clean.substr(first);
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
  // Keep names well inside the system's path limit, cut at a character boundary.
  constexpr size_t kMaxName = 200;
  // The limit counts bytes; stepping back over continuation bytes (10xxxxxx) makes the cut fall on
  // the first byte of a character, which is then dropped too.
  if (clean.size() > kMaxName) {
    size_t cut = kMaxName;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  // A name with nothing left becomes "download" before the device check, which it passes.
  if (clean.empty()) clean = "download";
  // The underscore keeps the original name readable while leaving it no longer a device name, as
  // in "_CON.log".
  if (IsDeviceName(clean)) clean.insert(0, "_");
  out.Set(clean.c_str());
}

// The returned host keeps a reference to owner and takes ownership of the services.
std::unique_ptr<IWebViewImpl> MakeWebView2Impl(IWebView& owner, std::unique_ptr<WebView2Services> services) {
  return std::make_unique<WebView2Impl>(owner, std::move(services));
}

}  // namespace fx
