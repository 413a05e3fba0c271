/*
 * Provides a fake web view runtime for tests, reached through the Control interface that Runtime
 * returns. CreateEnvironment queues a task that hands back a FakeEnvironment. That environment
 * queues a FakeController in the same way, and the controller owns a FakeWebView; completions
 * reach the host only when the test runs the queued tasks. Each fake object counts itself, each
 * host handler the fake holds is counted apart, and calls append lines to a log. Failures are
 * injected per Step with Fail and checked when the matching call or completion happens.
 */
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <webview2/ComHelpers.h>

#include "FakeWebView2.h"

namespace wv2fake {
namespace {

using wv2::ComPtr;
using wv2::WChar;

// Builds log text from wide strings. A null pointer logs as null, and a surrogate pair is joined
// into one code point before it is encoded as UTF-8.
std::string Utf8(const WChar* text) {
  std::string out;
  if (!text) return "null";
  for (size_t i = 0; text[i]; ++i) {
    uint32_t c = uint16_t(text[i]);
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(text[i + 1]) - 0xDC00);
      ++i;
    }
    // For example, U+00E9 takes the two-byte branch and gives C3 A9.
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// UTF-8 to UTF-16 for the texts tests hand in (well-formed UTF-8 assumed).
wv2::WString Wide(const char* text) {
  wv2::WString out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (s && *s) {
    uint32_t c = *s++;
    // Lead bytes from 0xF0, 0xE0 and 0xC0 take 3, 2 and 1 continuation bytes. The inner loop stops
    // at a terminator, so a cut-off sequence cannot read past the text.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= (0x3F >> more);
    while (more-- > 0 && *s) c = (c << 6) | (*s++ & 0x3F);
    if (c >= 0x10000) {
      out.push_back(WChar(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(WChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(WChar(c));
    }
  }
  return out;
}

// Hands a copy of text out through the out pointer; a null out pointer is refused with kPointer.
HRESULT Out(LPWSTR* value, const wv2::WString& text) {
  if (!value) return wv2::kPointer;
  *value = wv2::TaskCopy(text.c_str());
  return wv2::kOk;
}

class FakeRuntime;
FakeRuntime& Fake();

// Counts the runtime's objects, so tests can see that the host let go of everything.
struct Tracked {
  // The constructor and destructor keep FakeRuntime::liveObjects equal to the number of fake
  // objects alive.
  Tracked();
  virtual ~Tracked();
};

// A counted object over one interface chain whose methods start out as stubs.
template <class Base>
class Object : public Base, public Tracked {
 public:
  // IUnknown is answered with the Base pointer and any other interface through Find. Every success
  // adds a reference for the caller.
  HRESULT TP_WV2_CALL QueryInterface(REFIID riid, void** object) override {
    if (!object) return wv2::kPointer;
    *object = wv2::SameIid(riid, wv2::Iid<IUnknown>::value) ? static_cast<Base*>(this) : Find(riid);
    if (!*object) return wv2::kNoInterface;
    AddRef();
    return wv2::kOk;
  }
  ULONG TP_WV2_CALL AddRef() override { return ++mRefs; }
  ULONG TP_WV2_CALL Release() override {
    const ULONG left = --mRefs;
    // At zero the object deletes itself, which also removes it from the live count.
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual void* Find(REFIID riid) = 0;

 private:
  // Objects start with one reference, so their creators take them with Adopt, not Share.
  ULONG mRefs = 1;
};

// Host objects the runtime holds a reference to.
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T* p);
  // A copy takes another reference and is counted again; assignment is not allowed.
  Held(const Held& other) : Held(other.mPtr.Get()) {}
  Held& operator=(const Held&) = delete;
  ~Held();
  T* Get() const { return mPtr.Get(); }
  T* operator->() const { return mPtr.Get(); }

 private:
  ComPtr<T> mPtr;
};

template <class Handler>
struct EventList {
  // Each entry pairs a registration token with a shared handle. This lets a snapshot keep a
  // handler alive after it has been removed.
  std::vector<std::pair<INT64, std::shared_ptr<Held<Handler>>>> entries;
  HRESULT Add(const char* name, Handler* handler, EventRegistrationToken* token);
  HRESULT Remove(const char* name, EventRegistrationToken token);
  // A copy, so handlers may remove themselves while being called.
  std::vector<std::shared_ptr<Held<Handler>>> Snapshot() const {
    std::vector<std::shared_ptr<Held<Handler>>> out;
    for (auto& e : entries) out.push_back(e.second);
    return out;
  }
};

// Each stub base takes the methods of one interface chain from the TP_WV2 macros; the fakes below
// override only the methods tests use.
struct SettingsStubs : ICoreWebView2Settings {
  TP_WV2_ICoreWebView2Settings(TP_WV2_NOTIMPL)
};
struct EnvironmentStubs : ICoreWebView2Environment {
  TP_WV2_ICoreWebView2Environment(TP_WV2_NOTIMPL)
};
struct ControllerStubs : ICoreWebView2Controller2 {
  TP_WV2_ICoreWebView2Controller(TP_WV2_NOTIMPL) TP_WV2_ICoreWebView2Controller2(TP_WV2_NOTIMPL)
};
struct WebViewStubs : ICoreWebView2_4 {
  TP_WV2_ICoreWebView2(TP_WV2_NOTIMPL) TP_WV2_ICoreWebView2_2(TP_WV2_NOTIMPL) TP_WV2_ICoreWebView2_3(TP_WV2_NOTIMPL)
      TP_WV2_ICoreWebView2_4(TP_WV2_NOTIMPL)
};
struct MessageArgsStubs : ICoreWebView2WebMessageReceivedEventArgs {
  TP_WV2_ICoreWebView2WebMessageReceivedEventArgs(TP_WV2_NOTIMPL)
};
struct StartingArgsStubs : ICoreWebView2NavigationStartingEventArgs {
  TP_WV2_ICoreWebView2NavigationStartingEventArgs(TP_WV2_NOTIMPL)
};
struct CompletedArgsStubs : ICoreWebView2NavigationCompletedEventArgs {
  TP_WV2_ICoreWebView2NavigationCompletedEventArgs(TP_WV2_NOTIMPL)
};
struct NewWindowArgsStubs : ICoreWebView2NewWindowRequestedEventArgs {
  TP_WV2_ICoreWebView2NewWindowRequestedEventArgs(TP_WV2_NOTIMPL)
};
struct DownloadArgsStubs : ICoreWebView2DownloadStartingEventArgs {
  TP_WV2_ICoreWebView2DownloadStartingEventArgs(TP_WV2_NOTIMPL)
};
struct DownloadStubs : ICoreWebView2DownloadOperation {
  TP_WV2_ICoreWebView2DownloadOperation(TP_WV2_NOTIMPL)
};

class FakeWebView;
class FakeDownload;

class FakeRuntime final : public Control {
 public:
  // Restores the test settings and drops the current download. The live and held counts, the token
  // counter, the last parent and the live web view are left alone, since they follow objects that
  // still exist.
  void Reset() override {
    log.clear();
    failures.clear();
    autoNavigate = true;
    scriptResultSet = true;
    scriptResult = "null";
    currentDownload.Reset();
  }
  // A recorded failure lasts until Reset; a later Fail for the same step replaces its result.
  void Fail(Step step, HRESULT result) override { failures[step] = result; }
  void SetAutoNavigate(bool on) override { autoNavigate = on; }
  void SetScriptResult(const char* json) override {
    // A null json makes script completions report a null result.
    scriptResultSet = json != nullptr;
    scriptResult = json ? json : "";
  }
  int32_t LogSize() override { return int32_t(log.size()); }
  const char* LogEntry(int32_t index) override {
    // An out-of-range index reads as empty text.
    return index >= 0 && index < int32_t(log.size()) ? log[size_t(index)].c_str() : "";
  }
  int32_t PendingTasks() override { return PendingTaskCount(); }
  void RunPending() override { RunTasks(); }
  void RunOne() override { RunOneTask(); }
  // The live count includes fakes the runtime itself still holds, such as the current download.
  int32_t LiveObjects() override { return liveObjects; }
  int32_t HeldHostObjects() override { return heldHostObjects; }
  HWND LastParentWindow() override { return lastParent; }
  bool HasWebView() override { return webView != nullptr; }
  bool FireWebMessage(const char* json) override;
  bool FireNavigationStarting(const char* uri, int32_t* cancelled) override;
  bool FireNavigationCompleted(bool success) override;
  bool FireNewWindow(const char* uri, int32_t* handled) override;
  bool FireDownload(const char* uri, const char* mimeType, const char* proposedPath, int32_t* cancelled,
                    int32_t* handled) override;
  bool FireDownloadProgress(int64_t received, int64_t total) override;
  bool FireDownloadState(int32_t state) override;

  // A step fails if it is present in the map. Failure gives kOk for a step that is not set.
  bool Failing(Step step) const { return failures.count(step) != 0; }
  HRESULT Failure(Step step) const {
    auto it = failures.find(step);
    return it == failures.end() ? wv2::kOk : it->second;
  }
  void Log(std::string line) { log.push_back(std::move(line)); }

  std::vector<std::string> log;
  std::map<Step, HRESULT> failures;
  bool autoNavigate = true;
  bool scriptResultSet = true;
  std::string scriptResult = "null";
  int32_t liveObjects = 0;
  int32_t heldHostObjects = 0;
  HWND lastParent = nullptr;
  FakeWebView* webView = nullptr;  // the live one, not counted
  ComPtr<FakeDownload> currentDownload;
  // One counter serves every event list and is never reset, so no two registrations get the same
  // token.
  INT64 nextToken = 1;
};

FakeRuntime& Fake() {
  // A function-local static, so Tracked and Held can count from any object's constructor.
  static FakeRuntime runtime;
  return runtime;
}

Tracked::Tracked() { ++Fake().liveObjects; }
Tracked::~Tracked() { --Fake().liveObjects; }

template <class T>
Held<T>::Held(T* p) : mPtr(ComPtr<T>::Share(p)) {
  // Only non-null handlers count as held, which matches the check in the destructor.
  if (p) ++Fake().heldHostObjects;
}
template <class T>
Held<T>::~Held() {
  if (mPtr) --Fake().heldHostObjects;
}

template <class Handler>
HRESULT EventList<Handler>::Add(const char* name, Handler* handler, EventRegistrationToken* token) {
  // Logged before the checks, so a refused registration still shows in the log.
  Fake().Log(std::string("add_") + name);
  if (!handler || !token) return wv2::kPointer;
  token->value = Fake().nextToken++;
  entries.emplace_back(token->value, std::make_shared<Held<Handler>>(handler));
  return wv2::kOk;
}
template <class Handler>
HRESULT EventList<Handler>::Remove(const char* name, EventRegistrationToken token) {
  Fake().Log(std::string("remove_") + name);
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->first == token.value) {
      entries.erase(it);
      return wv2::kOk;
    }
  // An unknown token is not an error: the call is logged and still answers kOk.
  return wv2::kOk;
}

std::string Flag(BOOL b) { return b ? "1" : "0"; }

class FakeSettings final : public Object<SettingsStubs> {
 public:
// Each setter only logs its name with 0 or 1; nothing is stored.
#define TP_FAKE_SETTING(Name)                                        \
  HRESULT TP_WV2_CALL put_##Name(BOOL value) override {              \
    Fake().Log("settings.put_" #Name "(" + Flag(value) + ")");       \
    return wv2::kOk;                                                 \
  }
  TP_FAKE_SETTING(IsScriptEnabled)
  TP_FAKE_SETTING(IsWebMessageEnabled)
  TP_FAKE_SETTING(AreDefaultScriptDialogsEnabled)
  TP_FAKE_SETTING(IsStatusBarEnabled)
  TP_FAKE_SETTING(AreDevToolsEnabled)
  TP_FAKE_SETTING(AreDefaultContextMenusEnabled)
  TP_FAKE_SETTING(AreHostObjectsAllowed)
  TP_FAKE_SETTING(IsZoomControlEnabled)
  TP_FAKE_SETTING(IsBuiltInErrorPageEnabled)
#undef TP_FAKE_SETTING

 private:
  void* Find(REFIID riid) override {
    return wv2::SameIid(riid, wv2::Iid<ICoreWebView2Settings>::value) ? static_cast<ICoreWebView2Settings*>(this)
                                                                       : nullptr;
  }
};

class FakeWebView final : public Object<WebViewStubs> {
 public:
  // The newest web view becomes the live one that the Fire calls use.
  FakeWebView() { Fake().webView = this; }
  ~FakeWebView() override {
    if (Fake().webView == this) Fake().webView = nullptr;
  }

  // Close: the runtime lets go of every handler and the page is gone.
  void Close() {
    // Clearing the lists releases every held handler, which shows in HeldHostObjects.
    webMessage.entries.clear();
    navigationStarting.entries.clear();
    navigationCompleted.entries.clear();
    newWindow.entries.clear();
    downloadStarting.entries.clear();
    if (Fake().webView == this) Fake().webView = nullptr;
    // Marks the view so that a navigation task still in the queue fires no events.
    closed = true;
  }

  HRESULT TP_WV2_CALL get_Settings(ICoreWebView2Settings** settings) override {
    if (!settings) return wv2::kPointer;
    *settings = new FakeSettings;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL Navigate(LPCWSTR uri) override {
    Fake().Log("Navigate(" + Utf8(uri) + ")");
    StartNavigation(Utf8(uri));
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL NavigateToString(LPCWSTR html) override {
    Fake().Log("NavigateToString(" + Utf8(html) + ")");
    // A page loaded from a string reports about:blank as its navigation uri.
    StartNavigation("about:blank");
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL Reload() override {
    Fake().Log("Reload");
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    Fake().Log("AddScriptToExecuteOnDocumentCreated(" + Utf8(script) + ")");
    if (handler) {
      auto held = std::make_shared<Held<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>>(handler);
      // Ids count up from 1 for each web view and reach the handler as decimal text.
      const wv2::WString id = Wide(std::to_string(++scriptIds).c_str());
      PostTask([held, id] { held->Get()->Invoke(wv2::kOk, id.c_str()); });
    }
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    Fake().Log("ExecuteScript(" + Utf8(script) + ")");
    if (handler) {
      auto held = std::make_shared<Held<ICoreWebView2ExecuteScriptCompletedHandler>>(handler);
      // The script result is read when the call is made, so a later SetScriptResult does not
      // change a completion already queued.
      const bool set = Fake().scriptResultSet;
      const wv2::WString result = Wide(Fake().scriptResult.c_str());
      PostTask([held, set, result] { held->Get()->Invoke(wv2::kOk, set ? result.c_str() : nullptr); });
    }
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder,
                                                        COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND kind) override {
    // The access kind is logged as its integer value.
    Fake().Log("SetVirtualHostNameToFolderMapping(" + Utf8(host) + "," + Utf8(folder) + "," +
               std::to_string(int(kind)) + ")");
    return wv2::kOk;
  }

#define TP_FAKE_EVENT(Name, Handler, list)                                                    \
  HRESULT TP_WV2_CALL add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return list.Add(#Name, handler, token);                                                  \
  }                                                                                          \
  HRESULT TP_WV2_CALL remove_##Name(EventRegistrationToken token) override { return list.Remove(#Name, token); }
  TP_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, webMessage)
  TP_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigationStarting)
  TP_FAKE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, navigationCompleted)
  TP_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, newWindow)
  TP_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, downloadStarting)
#undef TP_FAKE_EVENT

  bool FireStarting(const std::string& uri);
  void FireCompleted(bool success);

  EventList<ICoreWebView2WebMessageReceivedEventHandler> webMessage;
  EventList<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  EventList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  EventList<ICoreWebView2NewWindowRequestedEventHandler> newWindow;
  EventList<ICoreWebView2DownloadStartingEventHandler> downloadStarting;
  bool closed = false;
  int scriptIds = 0;

 private:
  void StartNavigation(const std::string& uri) {
    if (!Fake().autoNavigate) return;
    // The extra reference keeps the view alive until the queued task runs, even if the host
    // releases the view first. Release in the task balances it.
    AddRef();
    PostTask([this, uri] {
      // Completed fires, with success, only if the view is still open and no starting handler
      // cancelled.
      if (!closed && FireStarting(uri)) FireCompleted(true);
      Release();
    });
  }
  void* Find(REFIID riid) override {
    // NoWebView3 hides both the _3 and _4 interfaces, while NoWebView4 hides only _4. The first
    // two versions are always answered.
    const bool has3 = !Fake().Failing(Step::NoWebView3);
    const bool has4 = has3 && !Fake().Failing(Step::NoWebView4);
    if (wv2::SameIid(riid, wv2::Iid<ICoreWebView2>::value) || wv2::SameIid(riid, wv2::Iid<ICoreWebView2_2>::value) ||
        (has3 && wv2::SameIid(riid, wv2::Iid<ICoreWebView2_3>::value)) ||
        (has4 && wv2::SameIid(riid, wv2::Iid<ICoreWebView2_4>::value)))
      return static_cast<ICoreWebView2_4*>(this);
    return nullptr;
  }
};

template <class Stubs, class Interface>
class Args : public Object<Stubs> {
  // Event argument objects answer only their own interface, besides IUnknown.
  void* Find(REFIID riid) override {
    return wv2::SameIid(riid, wv2::Iid<Interface>::value) ? static_cast<Interface*>(this) : nullptr;
  }
};

class MessageArgs final : public Args<MessageArgsStubs, ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // A null json makes the message unreadable, not empty.
  explicit MessageArgs(const char* json) : readable(json != nullptr), text(Wide(json)) {}
  HRESULT TP_WV2_CALL get_WebMessageAsJson(LPWSTR* value) override {
    if (!value) return wv2::kPointer;
    *value = nullptr;
    // An unreadable message leaves the out value null and fails with kInvalidArg.
    return readable ? Out(value, text) : wv2::kInvalidArg;
  }
  bool readable;
  wv2::WString text;
};

class StartingArgs final : public Args<StartingArgsStubs, ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit StartingArgs(const std::string& u) : uri(Wide(u.c_str())) {}
  HRESULT TP_WV2_CALL get_Uri(LPWSTR* value) override { return Out(value, uri); }
  HRESULT TP_WV2_CALL put_Cancel(BOOL c) override {
    Fake().Log("navigation.put_Cancel(" + Flag(c) + ")");
    // FireStarting reads the last value written here to decide whether the navigation was
    // cancelled.
    cancel = c;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL get_Cancel(BOOL* c) override {
    if (!c) return wv2::kPointer;
    *c = cancel;
    return wv2::kOk;
  }
  wv2::WString uri;
  BOOL cancel = 0;
};

class CompletedArgs final : public Args<CompletedArgsStubs, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  explicit CompletedArgs(bool ok) : success(ok) {}
  HRESULT TP_WV2_CALL get_IsSuccess(BOOL* value) override {
    if (!value) return wv2::kPointer;
    *value = success ? 1 : 0;
    return wv2::kOk;
  }
  bool success;
};

class NewWindowArgs final : public Args<NewWindowArgsStubs, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(const char* u) : uri(Wide(u)) {}
  HRESULT TP_WV2_CALL get_Uri(LPWSTR* value) override { return Out(value, uri); }
  HRESULT TP_WV2_CALL put_Handled(BOOL h) override {
    Fake().Log("newwindow.put_Handled(" + Flag(h) + ")");
    handled = h;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL get_Handled(BOOL* h) override {
    if (!h) return wv2::kPointer;
    *h = handled;
    return wv2::kOk;
  }
  wv2::WString uri;
  BOOL handled = 0;
};

class FakeDownload final : public Object<DownloadStubs> {
 public:
  // The Fire calls set the state and byte counts. Handlers are called with null args and read
  // these values through the getters.
  FakeDownload(const char* u, const char* mime) : uri(Wide(u)), mimeType(Wide(mime)) {}
  HRESULT TP_WV2_CALL add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* h,
                                               EventRegistrationToken* token) override {
    return bytes.Add("BytesReceivedChanged", h, token);
  }
  HRESULT TP_WV2_CALL remove_BytesReceivedChanged(EventRegistrationToken token) override {
    return bytes.Remove("BytesReceivedChanged", token);
  }
  HRESULT TP_WV2_CALL add_StateChanged(ICoreWebView2StateChangedEventHandler* h, EventRegistrationToken* token) override {
    return state.Add("StateChanged", h, token);
  }
  HRESULT TP_WV2_CALL remove_StateChanged(EventRegistrationToken token) override {
    return state.Remove("StateChanged", token);
  }
  HRESULT TP_WV2_CALL get_Uri(LPWSTR* value) override { return Out(value, uri); }
  HRESULT TP_WV2_CALL get_MimeType(LPWSTR* value) override { return Out(value, mimeType); }
  HRESULT TP_WV2_CALL get_TotalBytesToReceive(INT64* value) override {
    if (!value) return wv2::kPointer;
    *value = total;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL get_BytesReceived(INT64* value) override {
    if (!value) return wv2::kPointer;
    *value = received;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL get_ResultFilePath(LPWSTR* value) override { return Out(value, resultPath); }
  HRESULT TP_WV2_CALL get_State(COREWEBVIEW2_DOWNLOAD_STATE* value) override {
    if (!value) return wv2::kPointer;
    *value = COREWEBVIEW2_DOWNLOAD_STATE(stateValue);
    return wv2::kOk;
  }

  wv2::WString uri, mimeType, resultPath;
  INT64 received = 0, total = 0;
  int32_t stateValue = 0;
  EventList<ICoreWebView2BytesReceivedChangedEventHandler> bytes;
  EventList<ICoreWebView2StateChangedEventHandler> state;

 private:
  void* Find(REFIID riid) override {
    return wv2::SameIid(riid, wv2::Iid<ICoreWebView2DownloadOperation>::value)
               ? static_cast<ICoreWebView2DownloadOperation*>(this)
               : nullptr;
  }
};

class DownloadArgs final : public Args<DownloadArgsStubs, ICoreWebView2DownloadStartingEventArgs> {
 public:
  // Shares the operation, so these args keep the download alive after the runtime lets go of it.
  DownloadArgs(FakeDownload* op, const char* proposed) : operation(ComPtr<FakeDownload>::Share(op)), path(Wide(proposed)) {}
  HRESULT TP_WV2_CALL get_DownloadOperation(ICoreWebView2DownloadOperation** value) override {
    if (!value) return wv2::kPointer;
    // Adds a reference for the caller, as COM out parameters carry.
    operation->AddRef();
    *value = operation.Get();
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL put_Cancel(BOOL c) override {
    Fake().Log("download.put_Cancel(" + Flag(c) + ")");
    cancel = c;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL get_Cancel(BOOL* c) override {
    if (!c) return wv2::kPointer;
    *c = cancel;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL get_ResultFilePath(LPWSTR* value) override { return Out(value, path); }
  HRESULT TP_WV2_CALL put_ResultFilePath(LPCWSTR value) override {
    Fake().Log("download.put_ResultFilePath(" + Utf8(value) + ")");
    // The path is also given to the operation, so its get_ResultFilePath reports what the handler
    // chose. A null path clears both.
    path = value ? wv2::WString(value) : wv2::WString();
    operation->resultPath = path;
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL put_Handled(BOOL h) override {
    Fake().Log("download.put_Handled(" + Flag(h) + ")");
    handled = h;
    return wv2::kOk;
  }
  ComPtr<FakeDownload> operation;
  wv2::WString path;
  BOOL cancel = 0, handled = 0;
};

class FakeController final : public Object<ControllerStubs> {
 public:
  FakeController() {
    // With WebViewNull set the controller has no web view, and get_CoreWebView2 then answers kOk
    // with null.
    if (!Fake().Failing(Step::WebViewNull)) webView = ComPtr<FakeWebView>::Adopt(new FakeWebView);
  }
  ~FakeController() override {
    // Going without Close closes implicitly.
    if (webView) webView->Close();
  }
  HRESULT TP_WV2_CALL put_IsVisible(BOOL visible) override {
    Fake().Log("put_IsVisible(" + Flag(visible) + ")");
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL put_Bounds(RECT r) override {
    Fake().Log("put_Bounds(" + Rect(r) + ")");
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL SetBoundsAndZoomFactor(RECT r, double zoom) override {
    char z[32];
    // %g keeps the logged zoom short, so a zoom of 1.0 logs as 1.
    std::snprintf(z, sizeof(z), "%g", zoom);
    Fake().Log("SetBoundsAndZoomFactor(" + Rect(r) + "," + z + ")");
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL Close() override {
    Fake().Log("Close");
    // Closing the view first releases its handlers even if the host still holds the view. The
    // reset then drops the controller's reference.
    if (webView) webView->Close();
    webView.Reset();
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL get_CoreWebView2(ICoreWebView2** value) override {
    if (!value) return wv2::kPointer;
    *value = nullptr;
    if (webView) {
      // The caller gets its own reference, cast through ICoreWebView2_4 to reach the ICoreWebView2
      // base.
      webView->AddRef();
      *value = static_cast<ICoreWebView2_4*>(webView.Get());
    }
    return wv2::kOk;
  }
  HRESULT TP_WV2_CALL put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override {
    Fake().Log("put_DefaultBackgroundColor(" + std::to_string(c.A) + "," + std::to_string(c.R) + "," +
               std::to_string(c.G) + "," + std::to_string(c.B) + ")");
    return wv2::kOk;
  }

 private:
  static std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  void* Find(REFIID riid) override {
    // With NoController2 set, only the base controller interface is answered.
    if (wv2::SameIid(riid, wv2::Iid<ICoreWebView2Controller>::value) ||
        (!Fake().Failing(Step::NoController2) && wv2::SameIid(riid, wv2::Iid<ICoreWebView2Controller2>::value)))
      return static_cast<ICoreWebView2Controller2*>(this);
    return nullptr;
  }
  ComPtr<FakeWebView> webView;
};

class FakeEnvironment final : public Object<EnvironmentStubs> {
 public:
  HRESULT TP_WV2_CALL CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    Fake().Log("CreateCoreWebView2Controller");
    // The parent is recorded and the call is logged even when a failure is set.
    Fake().lastParent = parent;
    if (!handler) return wv2::kPointer;
    // ControllerStart fails the call itself and queues nothing. Controller and ControllerNull fail
    // later, inside the queued completion.
    if (Fake().Failing(Step::ControllerStart)) return Fake().Failure(Step::ControllerStart);
    auto held = std::make_shared<Held<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>>(handler);
    PostTask([held] {
      if (Fake().Failing(Step::Controller)) {
        held->Get()->Invoke(Fake().Failure(Step::Controller), nullptr);
      } else if (Fake().Failing(Step::ControllerNull)) {
        held->Get()->Invoke(wv2::kOk, nullptr);
      } else {
        auto controller = ComPtr<FakeController>::Adopt(new FakeController);
        // The handler must add its own reference to keep the controller, because the creation
        // reference is dropped when the task ends.
        held->Get()->Invoke(wv2::kOk, controller.Get());
      }
    });
    return wv2::kOk;
  }

 private:
  void* Find(REFIID riid) override {
    return wv2::SameIid(riid, wv2::Iid<ICoreWebView2Environment>::value) ? static_cast<ICoreWebView2Environment*>(this)
                                                                          : nullptr;
  }
};

bool FakeWebView::FireStarting(const std::string& uri) {
  // Holding the view keeps it alive even if a handler closes or releases it while being called.
  auto self = ComPtr<FakeWebView>::Share(this);
  auto args = ComPtr<StartingArgs>::Adopt(new StartingArgs(uri));
  // Every handler sees the same args object, so a cancel set by one handler is seen by the
  // handlers after it and by the result.
  for (auto& h : navigationStarting.Snapshot()) h->Get()->Invoke(this, args.Get());
  return !args->cancel;
}

void FakeWebView::FireCompleted(bool success) {
  auto self = ComPtr<FakeWebView>::Share(this);
  auto args = ComPtr<CompletedArgs>::Adopt(new CompletedArgs(success));
  for (auto& h : navigationCompleted.Snapshot()) h->Get()->Invoke(this, args.Get());
}

bool FakeRuntime::FireWebMessage(const char* json) {
  // Each Fire call answers false when there is no live web view, and otherwise true whatever the
  // handlers did.
  if (!webView) return false;
  // Sharing the view holds it for as long as the handlers run.
  auto view = ComPtr<FakeWebView>::Share(webView);
  auto args = ComPtr<MessageArgs>::Adopt(new MessageArgs(json));
  for (auto& h : view->webMessage.Snapshot()) h->Get()->Invoke(view.Get(), args.Get());
  return true;
}

bool FakeRuntime::FireNavigationStarting(const char* uri, int32_t* cancelled) {
  if (!webView) return false;
  auto view = ComPtr<FakeWebView>::Share(webView);
  const bool go = view->FireStarting(uri ? uri : "");
  // Reports 1 when a handler left the navigation cancelled.
  if (cancelled) *cancelled = go ? 0 : 1;
  return true;
}

bool FakeRuntime::FireNavigationCompleted(bool success) {
  if (!webView) return false;
  auto view = ComPtr<FakeWebView>::Share(webView);
  view->FireCompleted(success);
  return true;
}

bool FakeRuntime::FireNewWindow(const char* uri, int32_t* handled) {
  if (!webView) return false;
  auto view = ComPtr<FakeWebView>::Share(webView);
  auto args = ComPtr<NewWindowArgs>::Adopt(new NewWindowArgs(uri));
  for (auto& h : view->newWindow.Snapshot()) h->Get()->Invoke(view.Get(), args.Get());
  // Reports the last put_Handled value any handler set.
  if (handled) *handled = args->handled;
  return true;
}

bool FakeRuntime::FireDownload(const char* uri, const char* mimeType, const char* proposedPath, int32_t* cancelled,
                               int32_t* handled) {
  if (!webView) return false;
  auto view = ComPtr<FakeWebView>::Share(webView);
  // A new download replaces any current one. The runtime keeps it until it reaches a final state
  // or is cancelled.
  currentDownload = ComPtr<FakeDownload>::Adopt(new FakeDownload(uri, mimeType));
  auto args = ComPtr<DownloadArgs>::Adopt(new DownloadArgs(currentDownload.Get(), proposedPath));
  for (auto& h : view->downloadStarting.Snapshot()) h->Get()->Invoke(view.Get(), args.Get());
  if (cancelled) *cancelled = args->cancel;
  if (handled) *handled = args->handled;
  if (args->cancel) {
    // As the runtime does, a download cancelled at its start ends as interrupted, through the loop.
    auto op = currentDownload;
    // Cleared at once, so progress and state calls answer false while the interrupted state waits
    // in the queue.
    currentDownload.Reset();
    PostTask([op] {
      op->stateValue = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
      for (auto& h : op->state.Snapshot()) h->Get()->Invoke(op.Get(), nullptr);
    });
  }
  return true;
}

bool FakeRuntime::FireDownloadProgress(int64_t received, int64_t total) {
  // Progress needs a current download; after a cancel or a final state there is none.
  if (!currentDownload) return false;
  auto op = currentDownload;
  op->received = received;
  op->total = total;
  // The byte counts are stored before the handlers run, so their getters see the new values.
  for (auto& h : op->bytes.Snapshot()) h->Get()->Invoke(op.Get(), nullptr);
  return true;
}

bool FakeRuntime::FireDownloadState(int32_t state) {
  if (!currentDownload) return false;
  auto op = currentDownload;
  op->stateValue = state;
  for (auto& h : op->state.Snapshot()) h->Get()->Invoke(op.Get(), nullptr);
  // Any state other than 0 ends the current download, after its handlers have seen that state.
  if (state != 0) currentDownload.Reset();
  return true;
}

std::string ReadOptions(ICoreWebView2EnvironmentOptions* options) {
  // Logs every option the host set, or options(none) when there is no options object.
  if (!options) return "options(none)";
  auto unknown = ComPtr<IUnknown>::Share(options);
  std::string line = "options(";
  if (auto o = unknown.As<ICoreWebView2EnvironmentOptions>()) {
    wv2::TaskString target, arguments, language;
    // 2 is neither BOOL value, so a getter that writes nothing shows up as 2 in the log.
    BOOL sso = 2;
    o->get_TargetCompatibleBrowserVersion(target.Put());
    o->get_AdditionalBrowserArguments(arguments.Put());
    o->get_Language(language.Put());
    o->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso);
    line += "target=" + Utf8(target.Get()) + ",arguments=" + Utf8(arguments.Get()) + ",language=" +
            Utf8(language.Get()) + ",sso=" + std::to_string(sso);
  }
  // Later option interfaces add their fields only when the object answers them; options4 is logged
  // by name only.
  if (auto o2 = unknown.As<ICoreWebView2EnvironmentOptions2>()) {
    BOOL v = 2;
    o2->get_ExclusiveUserDataFolderAccess(&v);
    line += ",exclusive=" + std::to_string(v);
  }
  if (auto o3 = unknown.As<ICoreWebView2EnvironmentOptions3>()) {
    BOOL v = 2;
    o3->get_IsCustomCrashReportingEnabled(&v);
    line += ",crash=" + std::to_string(v);
  }
  line += unknown.As<ICoreWebView2EnvironmentOptions4>() ? ",options4" : "";
  return line + ")";
}

}  // namespace

// Tests reach the singleton only through the Control interface.
Control& Runtime() { return Fake(); }

HRESULT CreateEnvironment(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                          ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Both log lines are written before any check, so even a refused call shows its arguments.
  Fake().Log("CreateEnvironment(browser=" + Utf8(browserExecutableFolder) + ",userData=" + Utf8(userDataFolder) + ")");
  Fake().Log(ReadOptions(options));
  if (!handler) return wv2::kPointer;
  // EnvironmentStart fails the call itself. Environment and EnvironmentNull fail inside the queued
  // completion, as they do for controllers.
  if (Fake().Failing(Step::EnvironmentStart)) return Fake().Failure(Step::EnvironmentStart);
  auto held = std::make_shared<Held<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>(handler);
  PostTask([held] {
    if (Fake().Failing(Step::Environment)) {
      held->Get()->Invoke(Fake().Failure(Step::Environment), nullptr);
    } else if (Fake().Failing(Step::EnvironmentNull)) {
      held->Get()->Invoke(wv2::kOk, nullptr);
    } else {
      // As with controllers, the handler must add a reference to keep the environment past this
      // task.
      auto environment = ComPtr<FakeEnvironment>::Adopt(new FakeEnvironment);
      held->Get()->Invoke(wv2::kOk, environment.Get());
    }
  });
  return wv2::kOk;
}

}  // namespace wv2fake
