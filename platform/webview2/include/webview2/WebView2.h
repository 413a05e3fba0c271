/*
 * Supplies result codes, a compile-time GUID parser, the Iid registry, and every interface, enum
 * and struct the host and test runtime pass across the runtime's ABI. Each interface comes from a
 * list macro fed to TP_WV2_INTERFACE, which builds the struct and its Iid<T> specialisation in one
 * step, so slot order is exactly the order of the list. Static asserts pin the sizes of the
 * structs and enums the vtables pass by value. The two function pointer types at the end describe
 * the loader's and the installed runtime's entry points.
 */
#pragma once
// The project's own declarations of the web view runtime's COM interfaces that the editor's Windows host uses
// (and the ones those reach), binary-compatible with the runtime: one pure virtual per vtable slot, in slot
// order, single inheritance, no destructors, no overloads. Each interface's methods are listed once in a
// TP_WV2_<Interface>(M) list; the interface declares them with TP_WV2_PURE, and implementations (the host's
// handlers, the test runtime) may stub whole lists with TP_WV2_NOTIMPL and override what they need.
#include <cstddef>
#include <cstdint>

#include <webview2/Wv2Platform.h>

namespace wv2 {

// Result codes (the values the runtime uses).
constexpr HRESULT kOk = HRESULT(0x00000000);
// A success code, not a failure: it is non-negative, so Failed(kFalse) is false, and a caller that
// must tell it from kOk has to compare the value itself.
constexpr HRESULT kFalse = HRESULT(0x00000001);
// Returned by every method a TP_WV2_NOTIMPL expansion writes, so an implementation that stubs a
// whole list answers kNotImpl for each method it leaves stubbed.
constexpr HRESULT kNotImpl = HRESULT(0x80004001);
constexpr HRESULT kNoInterface = HRESULT(0x80004002);
// EnvironmentOptions' getters return this, writing nothing, when handed a null out pointer.
constexpr HRESULT kPointer = HRESULT(0x80004003);
constexpr HRESULT kAbort = HRESULT(0x80004004);
constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kUnexpected = HRESULT(0x8000FFFF);
constexpr HRESULT kAccessDenied = HRESULT(0x80070005);
constexpr HRESULT kInvalidArg = HRESULT(0x80070057);
// EnvironmentOptions::GetText returns this when a set string could not be copied for the caller.
constexpr HRESULT kOutOfMemory = HRESULT(0x8007000E);
constexpr HRESULT kFileNotFound = HRESULT(0x80070002);  // no runtime found
constexpr HRESULT kChangedMode = HRESULT(0x80010106);
// Any code with the top bit set, such as kNotImpl or kOutOfMemory, is negative when HRESULT is a
// signed 32-bit type and so counts as failed; kOk and kFalse both count as success.
inline bool Failed(HRESULT hr) { return hr < 0; }

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" as a GUID, at compile time.
constexpr int HexDigit(char c) {
  // Maps one hex character, in either case, to its value: '7' gives 7, and 'c' and 'C' both give
  // 12; any other character gives -1.
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
// Reads `digits` characters starting at index `at`, most significant first, folding each in as v *
// 16 + digit: for "1f" at 0 with 2 digits, v goes from 0 to 1 and then to 31.
constexpr uint32_t HexAt(const char* s, int at, int digits) {
  uint32_t v = 0;
  // Unsigned arithmetic keeps the fold well defined, and eight digits, the most any GUID field
  // here reads, fill exactly 32 bits.
  for (int i = 0; i < digits; ++i) v = v * 16u + uint32_t(HexDigit(s[at + i]));
  return v;
}
// The array reference binds only to a 37-element char array, a 36-character literal plus its
// terminator, so a string of any other length does not compile. Fields are read at fixed offsets
// that step over the dashes at 8, 13, 18 and 23: Data1 is 8 digits at 0, Data2 is at 9, Data3 at
// 14, the first two Data4 bytes at 19 and 21, and the remaining six in pairs from 24 to 34.
constexpr GUID ParseGuid(const char (&s)[37]) {
  // Data2 and Data3 are 4 hex digits each, so narrowing HexAt's result to uint16_t keeps every
  // bit; each Data4 byte is 2 digits and fits uint8_t the same way.
  return GUID{HexAt(s, 0, 8), uint16_t(HexAt(s, 9, 4)), uint16_t(HexAt(s, 14, 4)),
              {uint8_t(HexAt(s, 19, 2)), uint8_t(HexAt(s, 21, 2)), uint8_t(HexAt(s, 24, 2)),
               uint8_t(HexAt(s, 26, 2)), uint8_t(HexAt(s, 28, 2)), uint8_t(HexAt(s, 30, 2)),
               uint8_t(HexAt(s, 32, 2)), uint8_t(HexAt(s, 34, 2))}};
}
// Compares all 16 bytes of two GUIDs, the three leading fields and then each of the eight Data4
// bytes. It returns false at the first difference and true only when every part matches.
inline bool SameIid(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// The identifier of an interface: Iid<ICoreWebView2>::value.
template <class T>
struct Iid;

}  // namespace wv2

// Specialises wv2::Iid for T with a compile-time value parsed from text. Iid's primary template is
// only declared, so Iid<T>::value exists only for types passed through this macro, and registering
// the same T twice is a redefinition that fails to compile.
#define TP_WV2_IID(T, text)                                        \
  template <>                                                      \
  struct wv2::Iid<T> {                                             \
    static constexpr GUID value = wv2::ParseGuid(text);            \
  };

// params carries its own parentheses, so M(get_Language, (LPWSTR * value)) becomes virtual HRESULT
// TP_WV2_CALL get_Language(LPWSTR * value) = 0. Applied to a whole list, it writes one slot per
// entry in list order.
#define TP_WV2_PURE(name, params) virtual HRESULT TP_WV2_CALL name params = 0;
// Same expansion as TP_WV2_PURE, but as an override that returns kNotImpl; a class body writes
// TP_WV2_<Interface>(TP_WV2_NOTIMPL) to stub that list. The override keyword makes the expansion
// fail to compile in a class that does not derive from the interface.
#define TP_WV2_NOTIMPL(name, params) \
  HRESULT TP_WV2_CALL name params override { return wv2::kNotImpl; }
// Token pasting picks the list macro named TP_WV2_<T>, so that macro must be defined before the
// interface. T inherits Base alone, so IUnknown's slots and then each base's slots down the chain
// come before this list's. For example, ICoreWebView2Controller2 gets Controller's 23 methods and
// then its two colour accessors. The Iid specialisation follows the struct in the same expansion.
#define TP_WV2_INTERFACE(T, Base, text) \
  struct T : Base {                     \
    TP_WV2_##T(TP_WV2_PURE)             \
  };                                    \
  TP_WV2_IID(T, text)

// Registered by hand because IUnknown is the root that every interface here derives from, directly
// or through a chain. It is not built by TP_WV2_INTERFACE, which would need a TP_WV2_IUnknown
// list.
TP_WV2_IID(IUnknown, "00000000-0000-0000-c000-000000000046")

// Enumerations (all 32-bit) and small structs.
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int32_t {
  // Every enumeration here fixes int32_t as its base and gives each value explicitly, so the
  // number that crosses a vtable is the same four bytes whatever the compiler defaults; the static
  // asserts below check two of them.
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2,
};
// Only these three states are named; a get_State result outside them still fits the int32_t base.
enum COREWEBVIEW2_DOWNLOAD_STATE : int32_t {
  COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS = 0,
  COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED = 1,
  COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED = 2,
};
// Only the zero value is named for this and the other single-value enums below. Because the base
// is fixed, any other int32_t the runtime writes is still a valid value of the type, and it
// compares unequal to every named constant.
enum COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON : int32_t { COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE = 0 };
enum COREWEBVIEW2_WEB_ERROR_STATUS : int32_t { COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0 };
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int32_t {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};
enum COREWEBVIEW2_PERMISSION_KIND : int32_t { COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0 };
// DEFAULT is 0, so a state read into zero-initialised storage reads as DEFAULT.
enum COREWEBVIEW2_PERMISSION_STATE : int32_t {
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};
enum COREWEBVIEW2_PROCESS_FAILED_KIND : int32_t { COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0 };
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int32_t { COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0 };
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int32_t { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0 };
enum COREWEBVIEW2_CHANNEL_SEARCH_KIND : int32_t {
  // Read and written through the ChannelSearchKind accessors of ICoreWebView2EnvironmentOptions7;
  // MOST_STABLE is 0, so storage left at zero reads as that kind.
  COREWEBVIEW2_CHANNEL_SEARCH_KIND_MOST_STABLE = 0,
  COREWEBVIEW2_CHANNEL_SEARCH_KIND_LEAST_STABLE = 1,
};
// Channels are single bits, so a set of them is their bitwise OR: STABLE | BETA is 3, all four
// together are 15, and NONE, 0, is the empty set. | on two enumerators yields an int, so the
// result must be cast back to COREWEBVIEW2_RELEASE_CHANNELS before put_ReleaseChannels accepts it.
enum COREWEBVIEW2_RELEASE_CHANNELS : int32_t {
  COREWEBVIEW2_RELEASE_CHANNELS_NONE = 0,
  COREWEBVIEW2_RELEASE_CHANNELS_STABLE = 1,
  COREWEBVIEW2_RELEASE_CHANNELS_BETA = 2,
  // DEV at 4 and CANARY at 8 continue the one-bit-per-channel pattern, so membership in a set is
  // tested with a bitwise AND.
  COREWEBVIEW2_RELEASE_CHANNELS_DEV = 4,
  COREWEBVIEW2_RELEASE_CHANNELS_CANARY = 8,
};
// Taken and returned by the ScrollBarStyle accessors of ICoreWebView2EnvironmentOptions8.
enum COREWEBVIEW2_SCROLLBAR_STYLE : int32_t { COREWEBVIEW2_SCROLLBAR_STYLE_DEFAULT = 0 };

// Passed by value to put_DefaultBackgroundColor, so its layout is part of the call: four single
// bytes in A, R, G, B order with no padding, as the static asserts below check.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// The token is passed by value to every remove_ method, so a build where it is not 8 bytes stops
// here instead of passing a value of the wrong width.
static_assert(sizeof(EventRegistrationToken) == 8, "token is 8 bytes");
// Alignment 1 rules out padding that could grow the struct or move B; with the offsets on the next
// line, it fixes A at byte 0 and B at byte 3.
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4 && alignof(COREWEBVIEW2_COLOR) == 1, "colour is 4 bytes");
static_assert(offsetof(COREWEBVIEW2_COLOR, A) == 0 && offsetof(COREWEBVIEW2_COLOR, B) == 3, "colour order");
// RECT goes by value to put_Bounds and SetBoundsAndZoomFactor, BOOL appears throughout, and GUID
// is what ParseGuid builds, so each must have the width the runtime expects.
static_assert(sizeof(RECT) == 16 && sizeof(BOOL) == 4 && sizeof(GUID) == 16, "system layouts");
// Spot-checks the int32_t base on two enums, one of them the flag set; the rest follow the same
// declaration pattern.
static_assert(sizeof(COREWEBVIEW2_DOWNLOAD_STATE) == 4 && sizeof(COREWEBVIEW2_RELEASE_CHANNELS) == 4, "enums");

// Interfaces that appear only as pointer parameters.
struct ICoreWebView2CustomSchemeRegistration;
// These are only declared, never defined in this header, so only pointers to them can be formed
// and passed through. The interfaces that take them still compile without knowing their methods.
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
// Reached only through get_RequestHeaders on the navigation starting arguments.
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
// Taken by CapturePreview together with the image format and the IStream.
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
// Comes out of GetDevToolsProtocolEventReceiver on ICoreWebView2.
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
// The parameter of NavigateWithWebResourceRequest on ICoreWebView2_2.
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2DOMContentLoadedEventHandler;
// Returned by get_CookieManager on ICoreWebView2_2.
struct ICoreWebView2CookieManager;
// The completion handler that TrySuspend on ICoreWebView2_3 takes.
struct ICoreWebView2TrySuspendCompletedHandler;
// Handler type for the FrameCreated event that ICoreWebView2_4 adds.
struct ICoreWebView2FrameCreatedEventHandler;

// Unlike the group above, each of these is defined further down; they are declared first because
// the lists refer to one another. For example, ICoreWebView2_2's get_Environment names the
// environment, and the environment's controller creation names a handler defined after it.
struct ICoreWebView2;
struct ICoreWebView2Environment;
// The controller creation handler's Invoke delivers this, and get_CoreWebView2 on it leads to the
// web view.
struct ICoreWebView2Controller;
// Reached through get_Settings, the first slot of ICoreWebView2.
struct ICoreWebView2Settings;
// Defined after the new window and download starting arguments, which return it from GetDeferral.
struct ICoreWebView2Deferral;
struct ICoreWebView2WindowFeatures;
// Returned by get_DownloadOperation on the download starting arguments and defined after them.
struct ICoreWebView2DownloadOperation;
// This handler serves both the NavigationStarting and FrameNavigationStarting events of
// ICoreWebView2, as the NavigationCompleted handler does for the two completion events.
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ProcessFailedEventArgs;
// The message, new window and download starting handlers each pair with an arguments interface of
// the same stem, and each of their Invoke methods takes the ICoreWebView2 sender first.
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2DownloadStartingEventArgs;
// Both script completion handlers receive an HRESULT and a string, and are defined in the script
// completions section.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
// The three download operation change handlers share one Invoke shape: the operation as sender and
// a plain IUnknown as arguments.
struct ICoreWebView2BytesReceivedChangedEventHandler;
struct ICoreWebView2StateChangedEventHandler;
struct ICoreWebView2EstimatedEndTimeChangedEventHandler;
// Named by CreateCoreWebView2Controller on the environment, whose list comes before this handler's
// definition.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// ---- Environment options (implemented by the host) ----
#define TP_WV2_ICoreWebView2EnvironmentOptions(M)                  \
  M(get_AdditionalBrowserArguments, (LPWSTR * value))              \
  M(put_AdditionalBrowserArguments, (LPCWSTR value))               \
  M(get_Language, (LPWSTR * value))                                \
  M(put_Language, (LPCWSTR value))                                 \
  M(get_TargetCompatibleBrowserVersion, (LPWSTR * value))          \
  M(put_TargetCompatibleBrowserVersion, (LPCWSTR value))           \
  M(get_AllowSingleSignOnUsingOSPrimaryAccount, (BOOL * allow))    \
  M(put_AllowSingleSignOnUsingOSPrimaryAccount, (BOOL allow))
// Expands to a struct deriving only from IUnknown, with the eight slots of the list above,
// followed by its Iid. Options2 through Options8 also derive from IUnknown directly rather than
// from one another, so an object implements each as a separate interface, as EnvironmentOptions
// does for the first three.
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions, IUnknown, "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5")

#define TP_WV2_ICoreWebView2EnvironmentOptions2(M) \
  M(get_ExclusiveUserDataFolderAccess, (BOOL * value)) M(put_ExclusiveUserDataFolderAccess, (BOOL value))
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions2, IUnknown, "ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2")

#define TP_WV2_ICoreWebView2EnvironmentOptions3(M) \
  M(get_IsCustomCrashReportingEnabled, (BOOL * value)) M(put_IsCustomCrashReportingEnabled, (BOOL value))
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions3, IUnknown, "4a5c436e-a9e3-4a2e-89c3-910d3513f5cc")

#define TP_WV2_ICoreWebView2EnvironmentOptions4(M)                                                         \
  M(GetCustomSchemeRegistrations, (UINT32 * count, ICoreWebView2CustomSchemeRegistration * **registrations)) \
  M(SetCustomSchemeRegistrations, (UINT32 count, ICoreWebView2CustomSchemeRegistration * *registrations))
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions4, IUnknown, "ac52d13f-0d38-475a-9dca-876580d6793e")

#define TP_WV2_ICoreWebView2EnvironmentOptions5(M) \
  M(get_EnableTrackingPrevention, (BOOL * value)) M(put_EnableTrackingPrevention, (BOOL value))
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions5, IUnknown, "0ae35d64-c47f-4464-814e-259c345d1501")

#define TP_WV2_ICoreWebView2EnvironmentOptions6(M) \
  M(get_AreBrowserExtensionsEnabled, (BOOL * value)) M(put_AreBrowserExtensionsEnabled, (BOOL value))
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions6, IUnknown, "57d29cc3-c84f-42a0-b0e2-effbd5e179de")

#define TP_WV2_ICoreWebView2EnvironmentOptions7(M)                                                          \
  M(get_ChannelSearchKind, (COREWEBVIEW2_CHANNEL_SEARCH_KIND * value))                                      \
  M(put_ChannelSearchKind, (COREWEBVIEW2_CHANNEL_SEARCH_KIND value))                                        \
  M(get_ReleaseChannels, (COREWEBVIEW2_RELEASE_CHANNELS * value))                                           \
  M(put_ReleaseChannels, (COREWEBVIEW2_RELEASE_CHANNELS value))
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions7, IUnknown, "c48d539f-e39f-441c-ae68-1f66e570bdc5")

#define TP_WV2_ICoreWebView2EnvironmentOptions8(M) \
  M(get_ScrollBarStyle, (COREWEBVIEW2_SCROLLBAR_STYLE * value)) M(put_ScrollBarStyle, (COREWEBVIEW2_SCROLLBAR_STYLE value))
TP_WV2_INTERFACE(ICoreWebView2EnvironmentOptions8, IUnknown, "7c7ecf51-e918-5caf-853c-e9a2bcc27775")

// ---- Environment and controller creation ----
#define TP_WV2_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Environment * createdEnvironment))
TP_WV2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, IUnknown,
                 "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d")

#define TP_WV2_ICoreWebView2Environment(M)                                                                    \
  M(CreateCoreWebView2Controller, (HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler * handler)) \
  M(CreateWebResourceResponse, (IStream * content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,           \
                                ICoreWebView2WebResourceResponse** response))                                      \
  M(get_BrowserVersionString, (LPWSTR * versionInfo))                                                              \
  M(add_NewBrowserVersionAvailable, (ICoreWebView2NewBrowserVersionAvailableEventHandler * eventHandler,            \
                                     EventRegistrationToken * token))                                               \
  M(remove_NewBrowserVersionAvailable, (EventRegistrationToken token))
TP_WV2_INTERFACE(ICoreWebView2Environment, IUnknown, "b96d755e-0319-4e92-a296-23436f46a1fc")

#define TP_WV2_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Controller * createdController))
TP_WV2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, IUnknown,
                 "6c4819f3-c9b7-4260-8127-c9f5bde7f68c")

// ---- Controller ----
#define TP_WV2_ICoreWebView2Controller(M)                                                                     \
  M(get_IsVisible, (BOOL * isVisible))                                                                        \
  M(put_IsVisible, (BOOL isVisible))                                                                          \
  M(get_Bounds, (RECT * bounds))                                                                              \
  M(put_Bounds, (RECT bounds))                                                                                \
  M(get_ZoomFactor, (double* zoomFactor))                                                                     \
  M(put_ZoomFactor, (double zoomFactor))                                                                      \
  M(add_ZoomFactorChanged, (ICoreWebView2ZoomFactorChangedEventHandler * eventHandler, EventRegistrationToken * token)) \
  M(remove_ZoomFactorChanged, (EventRegistrationToken token))                                                 \
  M(SetBoundsAndZoomFactor, (RECT bounds, double zoomFactor))                                                 \
  M(MoveFocus, (COREWEBVIEW2_MOVE_FOCUS_REASON reason))                                                       \
  M(add_MoveFocusRequested, (ICoreWebView2MoveFocusRequestedEventHandler * eventHandler, EventRegistrationToken * token)) \
  M(remove_MoveFocusRequested, (EventRegistrationToken token))                                                \
  M(add_GotFocus, (ICoreWebView2FocusChangedEventHandler * eventHandler, EventRegistrationToken * token))     \
  M(remove_GotFocus, (EventRegistrationToken token))                                                          \
  M(add_LostFocus, (ICoreWebView2FocusChangedEventHandler * eventHandler, EventRegistrationToken * token))    \
  M(remove_LostFocus, (EventRegistrationToken token))                                                         \
  M(add_AcceleratorKeyPressed, (ICoreWebView2AcceleratorKeyPressedEventHandler * eventHandler,                \
                                EventRegistrationToken * token))                                              \
  M(remove_AcceleratorKeyPressed, (EventRegistrationToken token))                                             \
  M(get_ParentWindow, (HWND * parentWindow))                                                                  \
  M(put_ParentWindow, (HWND parentWindow))                                                                    \
  M(NotifyParentWindowPositionChanged, ())                                                                    \
  M(Close, ())                                                                                                \
  M(get_CoreWebView2, (ICoreWebView2 * *coreWebView2))
TP_WV2_INTERFACE(ICoreWebView2Controller, IUnknown, "4d00c0d1-9434-4eb6-8078-8697a560334f")

#define TP_WV2_ICoreWebView2Controller2(M) \
  M(get_DefaultBackgroundColor, (COREWEBVIEW2_COLOR * value)) M(put_DefaultBackgroundColor, (COREWEBVIEW2_COLOR value))
TP_WV2_INTERFACE(ICoreWebView2Controller2, ICoreWebView2Controller, "c979903e-d4ca-4228-92eb-47ee3fa96eab")

// ---- The web view ----
#define TP_WV2_EVENT(M, name, Handler) \
  M(add_##name, (Handler * eventHandler, EventRegistrationToken * token)) M(remove_##name, (EventRegistrationToken token))

#define TP_WV2_ICoreWebView2(M)                                                                            \
  M(get_Settings, (ICoreWebView2Settings * *settings))                                                     \
  M(get_Source, (LPWSTR * uri))                                                                            \
  M(Navigate, (LPCWSTR uri))                                                                               \
  M(NavigateToString, (LPCWSTR htmlContent))                                                               \
  TP_WV2_EVENT(M, NavigationStarting, ICoreWebView2NavigationStartingEventHandler)                         \
  TP_WV2_EVENT(M, ContentLoading, ICoreWebView2ContentLoadingEventHandler)                                 \
  TP_WV2_EVENT(M, SourceChanged, ICoreWebView2SourceChangedEventHandler)                                   \
  TP_WV2_EVENT(M, HistoryChanged, ICoreWebView2HistoryChangedEventHandler)                                 \
  TP_WV2_EVENT(M, NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)                       \
  TP_WV2_EVENT(M, FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)                    \
  TP_WV2_EVENT(M, FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)                  \
  TP_WV2_EVENT(M, ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)                       \
  TP_WV2_EVENT(M, PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)                       \
  TP_WV2_EVENT(M, ProcessFailed, ICoreWebView2ProcessFailedEventHandler)                                   \
  M(AddScriptToExecuteOnDocumentCreated,                                                                   \
    (LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler * handler))      \
  M(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR id))                                                  \
  M(ExecuteScript, (LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler * handler))             \
  M(CapturePreview, (COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream * imageStream,         \
                     ICoreWebView2CapturePreviewCompletedHandler * handler))                               \
  M(Reload, ())                                                                                            \
  M(PostWebMessageAsJson, (LPCWSTR webMessageAsJson))                                                      \
  M(PostWebMessageAsString, (LPCWSTR webMessageAsString))                                                  \
  TP_WV2_EVENT(M, WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)                         \
  M(CallDevToolsProtocolMethod, (LPCWSTR methodName, LPCWSTR parametersAsJson,                             \
                                 ICoreWebView2CallDevToolsProtocolMethodCompletedHandler * handler))       \
  M(get_BrowserProcessId, (UINT32 * value))                                                                \
  M(get_CanGoBack, (BOOL * canGoBack))                                                                     \
  M(get_CanGoForward, (BOOL * canGoForward))                                                               \
  M(GoBack, ())                                                                                            \
  M(GoForward, ())                                                                                         \
  M(GetDevToolsProtocolEventReceiver, (LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver * *receiver)) \
  M(Stop, ())                                                                                              \
  TP_WV2_EVENT(M, NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)                         \
  TP_WV2_EVENT(M, DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)                     \
  M(get_DocumentTitle, (LPWSTR * title))                                                                   \
  M(AddHostObjectToScript, (LPCWSTR name, VARIANT * object))                                               \
  M(RemoveHostObjectFromScript, (LPCWSTR name))                                                            \
  M(OpenDevToolsWindow, ())                                                                                \
  TP_WV2_EVENT(M, ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler) \
  M(get_ContainsFullScreenElement, (BOOL * containsFullScreenElement))                                     \
  TP_WV2_EVENT(M, WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)                     \
  M(AddWebResourceRequestedFilter, (LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext))       \
  M(RemoveWebResourceRequestedFilter, (LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext))    \
  TP_WV2_EVENT(M, WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
TP_WV2_INTERFACE(ICoreWebView2, IUnknown, "76eceacb-0462-4d94-ac83-423a6793775e")

#define TP_WV2_ICoreWebView2_2(M)                                                                          \
  TP_WV2_EVENT(M, WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler)       \
  M(NavigateWithWebResourceRequest, (ICoreWebView2WebResourceRequest * request))                           \
  TP_WV2_EVENT(M, DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler)                             \
  M(get_CookieManager, (ICoreWebView2CookieManager * *cookieManager))                                      \
  M(get_Environment, (ICoreWebView2Environment * *environment))
TP_WV2_INTERFACE(ICoreWebView2_2, ICoreWebView2, "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c")

#define TP_WV2_ICoreWebView2_3(M)                                                                          \
  M(TrySuspend, (ICoreWebView2TrySuspendCompletedHandler * handler))                                       \
  M(Resume, ())                                                                                            \
  M(get_IsSuspended, (BOOL * isSuspended))                                                                 \
  M(SetVirtualHostNameToFolderMapping,                                                                     \
    (LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind))             \
  M(ClearVirtualHostNameToFolderMapping, (LPCWSTR hostName))
TP_WV2_INTERFACE(ICoreWebView2_3, ICoreWebView2_2, "a0d6df20-3b92-416d-aa0c-437a9c727857")

#define TP_WV2_ICoreWebView2_4(M)                                               \
  TP_WV2_EVENT(M, FrameCreated, ICoreWebView2FrameCreatedEventHandler)          \
  TP_WV2_EVENT(M, DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
TP_WV2_INTERFACE(ICoreWebView2_4, ICoreWebView2_3, "20d02d59-6df2-42dc-bd06-f98a694b1302")

#define TP_WV2_ICoreWebView2Settings(M)                                                                     \
  M(get_IsScriptEnabled, (BOOL * isScriptEnabled))                                                          \
  M(put_IsScriptEnabled, (BOOL isScriptEnabled))                                                            \
  M(get_IsWebMessageEnabled, (BOOL * isWebMessageEnabled))                                                  \
  M(put_IsWebMessageEnabled, (BOOL isWebMessageEnabled))                                                    \
  M(get_AreDefaultScriptDialogsEnabled, (BOOL * enabled))                                                   \
  M(put_AreDefaultScriptDialogsEnabled, (BOOL enabled))                                                     \
  M(get_IsStatusBarEnabled, (BOOL * enabled))                                                               \
  M(put_IsStatusBarEnabled, (BOOL enabled))                                                                 \
  M(get_AreDevToolsEnabled, (BOOL * enabled))                                                               \
  M(put_AreDevToolsEnabled, (BOOL enabled))                                                                 \
  M(get_AreDefaultContextMenusEnabled, (BOOL * enabled))                                                    \
  M(put_AreDefaultContextMenusEnabled, (BOOL enabled))                                                      \
  M(get_AreHostObjectsAllowed, (BOOL * allowed))                                                            \
  M(put_AreHostObjectsAllowed, (BOOL allowed))                                                              \
  M(get_IsZoomControlEnabled, (BOOL * enabled))                                                             \
  M(put_IsZoomControlEnabled, (BOOL enabled))                                                               \
  M(get_IsBuiltInErrorPageEnabled, (BOOL * enabled))                                                        \
  M(put_IsBuiltInErrorPageEnabled, (BOOL enabled))
TP_WV2_INTERFACE(ICoreWebView2Settings, IUnknown, "e562e4f0-d7fa-43ac-8d71-c05150499f00")

// ---- Events ----
#define TP_WV2_ICoreWebView2WebMessageReceivedEventHandler(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2WebMessageReceivedEventArgs * args))
TP_WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler, IUnknown, "57213f19-00e6-49fa-8e07-898ea01ecbd2")

#define TP_WV2_ICoreWebView2WebMessageReceivedEventArgs(M) \
  M(get_Source, (LPWSTR * value)) M(get_WebMessageAsJson, (LPWSTR * value)) M(TryGetWebMessageAsString, (LPWSTR * value))
TP_WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs, IUnknown, "0f99a40c-e962-4207-9e92-e3d542eff849")

#define TP_WV2_ICoreWebView2NavigationCompletedEventHandler(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NavigationCompletedEventArgs * args))
TP_WV2_INTERFACE(ICoreWebView2NavigationCompletedEventHandler, IUnknown, "d33a35bf-1c49-4f98-93ab-006e0533fe1c")

#define TP_WV2_ICoreWebView2NavigationCompletedEventArgs(M)                                         \
  M(get_IsSuccess, (BOOL * isSuccess)) M(get_WebErrorStatus, (COREWEBVIEW2_WEB_ERROR_STATUS * status)) \
  M(get_NavigationId, (UINT64 * navigationId))
TP_WV2_INTERFACE(ICoreWebView2NavigationCompletedEventArgs, IUnknown, "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1")

#define TP_WV2_ICoreWebView2NewWindowRequestedEventHandler(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NewWindowRequestedEventArgs * args))
TP_WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler, IUnknown, "d4c185fe-c81c-4989-97af-2d3fa7ab5651")

// Note the order: put_Handled comes before get_Handled.
#define TP_WV2_ICoreWebView2NewWindowRequestedEventArgs(M)                                            \
  M(get_Uri, (LPWSTR * uri))                                                                          \
  M(put_NewWindow, (ICoreWebView2 * newWindow))                                                       \
  M(get_NewWindow, (ICoreWebView2 * *newWindow))                                                      \
  M(put_Handled, (BOOL handled))                                                                      \
  M(get_Handled, (BOOL * handled))                                                                    \
  M(get_IsUserInitiated, (BOOL * isUserInitiated))                                                    \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral))                                                 \
  M(get_WindowFeatures, (ICoreWebView2WindowFeatures * *value))
TP_WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs, IUnknown, "34acb11c-fc37-4418-9132-f9c21d1eafb9")

#define TP_WV2_ICoreWebView2DownloadStartingEventHandler(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2DownloadStartingEventArgs * args))
TP_WV2_INTERFACE(ICoreWebView2DownloadStartingEventHandler, IUnknown, "efedc989-c396-41ca-83f7-07f845a55724")

#define TP_WV2_ICoreWebView2DownloadStartingEventArgs(M)                                              \
  M(get_DownloadOperation, (ICoreWebView2DownloadOperation * *downloadOperation))                     \
  M(get_Cancel, (BOOL * cancel))                                                                      \
  M(put_Cancel, (BOOL cancel))                                                                        \
  M(get_ResultFilePath, (LPWSTR * resultFilePath))                                                    \
  M(put_ResultFilePath, (LPCWSTR resultFilePath))                                                     \
  M(get_Handled, (BOOL * handled))                                                                    \
  M(put_Handled, (BOOL handled))                                                                      \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral))
TP_WV2_INTERFACE(ICoreWebView2DownloadStartingEventArgs, IUnknown, "e99bbe21-43e9-4544-a732-282764eafa60")

#define TP_WV2_ICoreWebView2DownloadOperation(M)                                                     \
  TP_WV2_EVENT(M, BytesReceivedChanged, ICoreWebView2BytesReceivedChangedEventHandler)               \
  TP_WV2_EVENT(M, EstimatedEndTimeChanged, ICoreWebView2EstimatedEndTimeChangedEventHandler)         \
  TP_WV2_EVENT(M, StateChanged, ICoreWebView2StateChangedEventHandler)                               \
  M(get_Uri, (LPWSTR * uri))                                                                         \
  M(get_ContentDisposition, (LPWSTR * contentDisposition))                                           \
  M(get_MimeType, (LPWSTR * mimeType))                                                               \
  M(get_TotalBytesToReceive, (INT64 * totalBytesToReceive))                                          \
  M(get_BytesReceived, (INT64 * bytesReceived))                                                      \
  M(get_EstimatedEndTime, (LPWSTR * estimatedEndTime))                                               \
  M(get_ResultFilePath, (LPWSTR * resultFilePath))                                                   \
  M(get_State, (COREWEBVIEW2_DOWNLOAD_STATE * downloadState))                                        \
  M(get_InterruptReason, (COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON * interruptReason))                 \
  M(Cancel, ())                                                                                      \
  M(Pause, ())                                                                                       \
  M(Resume, ())                                                                                      \
  M(get_CanResume, (BOOL * canResume))
TP_WV2_INTERFACE(ICoreWebView2DownloadOperation, IUnknown, "3d6b6cf2-afe1-44c7-a995-c65117714336")

#define TP_WV2_ICoreWebView2BytesReceivedChangedEventHandler(M) \
  M(Invoke, (ICoreWebView2DownloadOperation * sender, IUnknown * args))
TP_WV2_INTERFACE(ICoreWebView2BytesReceivedChangedEventHandler, IUnknown, "828e8ab6-d94c-4264-9cef-5217170d6251")
#define TP_WV2_ICoreWebView2StateChangedEventHandler(M) \
  M(Invoke, (ICoreWebView2DownloadOperation * sender, IUnknown * args))
TP_WV2_INTERFACE(ICoreWebView2StateChangedEventHandler, IUnknown, "81336594-7ede-4ba9-bf71-acf0a95b58dd")
#define TP_WV2_ICoreWebView2EstimatedEndTimeChangedEventHandler(M) \
  M(Invoke, (ICoreWebView2DownloadOperation * sender, IUnknown * args))
TP_WV2_INTERFACE(ICoreWebView2EstimatedEndTimeChangedEventHandler, IUnknown, "28f0d425-93fe-4e63-9f8d-2aeec6d3ba1e")

#define TP_WV2_ICoreWebView2Deferral(M) M(Complete, ())
TP_WV2_INTERFACE(ICoreWebView2Deferral, IUnknown, "c10e7f7b-b585-46f0-a623-8befbf3e4ee0")

// ---- Script completions ----
#define TP_WV2_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler(M) \
  M(Invoke, (HRESULT errorCode, LPCWSTR id))
TP_WV2_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, IUnknown,
                 "b99369f3-9b11-47b5-bc6f-8e7895fcea17")
#define TP_WV2_ICoreWebView2ExecuteScriptCompletedHandler(M) M(Invoke, (HRESULT errorCode, LPCWSTR resultObjectAsJson))
TP_WV2_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler, IUnknown, "49511172-cc67-4bca-9923-137112f4c4cc")

// ---- Optional extras ----
#define TP_WV2_ICoreWebView2NavigationStartingEventHandler(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NavigationStartingEventArgs * args))
TP_WV2_INTERFACE(ICoreWebView2NavigationStartingEventHandler, IUnknown, "9adbe429-f36d-432b-9ddc-f8881fbd76e3")

#define TP_WV2_ICoreWebView2NavigationStartingEventArgs(M)                                            \
  M(get_Uri, (LPWSTR * uri))                                                                          \
  M(get_IsUserInitiated, (BOOL * isUserInitiated))                                                    \
  M(get_IsRedirected, (BOOL * isRedirected))                                                          \
  M(get_RequestHeaders, (ICoreWebView2HttpRequestHeaders * *requestHeaders))                          \
  M(get_Cancel, (BOOL * cancel))                                                                      \
  M(put_Cancel, (BOOL cancel))                                                                        \
  M(get_NavigationId, (UINT64 * navigationId))
TP_WV2_INTERFACE(ICoreWebView2NavigationStartingEventArgs, IUnknown, "5b495469-e119-438a-9b18-7604f25f2e49")

#define TP_WV2_ICoreWebView2PermissionRequestedEventHandler(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2PermissionRequestedEventArgs * args))
TP_WV2_INTERFACE(ICoreWebView2PermissionRequestedEventHandler, IUnknown, "15e1c6a3-c72a-4df3-91d7-d097fbec6bfd")

#define TP_WV2_ICoreWebView2PermissionRequestedEventArgs(M)                                           \
  M(get_Uri, (LPWSTR * uri))                                                                          \
  M(get_PermissionKind, (COREWEBVIEW2_PERMISSION_KIND * permissionKind))                              \
  M(get_IsUserInitiated, (BOOL * isUserInitiated))                                                    \
  M(get_State, (COREWEBVIEW2_PERMISSION_STATE * state))                                               \
  M(put_State, (COREWEBVIEW2_PERMISSION_STATE state))                                                 \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral))
TP_WV2_INTERFACE(ICoreWebView2PermissionRequestedEventArgs, IUnknown, "973ae2ef-ff18-4894-8fb2-3c758f046810")

#define TP_WV2_ICoreWebView2ProcessFailedEventHandler(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2ProcessFailedEventArgs * args))
TP_WV2_INTERFACE(ICoreWebView2ProcessFailedEventHandler, IUnknown, "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1")
#define TP_WV2_ICoreWebView2ProcessFailedEventArgs(M) M(get_ProcessFailedKind, (COREWEBVIEW2_PROCESS_FAILED_KIND * value))
TP_WV2_INTERFACE(ICoreWebView2ProcessFailedEventArgs, IUnknown, "8155a9a4-1474-4a86-8cae-151b0fa6b8ca")

#define TP_WV2_ICoreWebView2WindowFeatures(M)                                                         \
  M(get_HasPosition, (BOOL * value))                                                                  \
  M(get_HasSize, (BOOL * value))                                                                      \
  M(get_Left, (UINT32 * value))                                                                       \
  M(get_Top, (UINT32 * value))                                                                        \
  M(get_Height, (UINT32 * value))                                                                     \
  M(get_Width, (UINT32 * value))                                                                      \
  M(get_ShouldDisplayMenuBar, (BOOL * value))                                                         \
  M(get_ShouldDisplayStatus, (BOOL * value))                                                          \
  M(get_ShouldDisplayToolbar, (BOOL * value))                                                         \
  M(get_ShouldDisplayScrollBars, (BOOL * value))
TP_WV2_INTERFACE(ICoreWebView2WindowFeatures, IUnknown, "5eaf559f-b46e-4397-8860-e422f287ff1e")

// ---- Loader and runtime entry points (extern "C", __stdcall) ----
using CreateCoreWebView2EnvironmentWithOptionsFn = HRESULT(TP_WV2_CALL*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
// The installed runtime's own entry, which the loader calls: flag 1, runtime type 0 (installed runtime).
using CreateWebViewEnvironmentWithOptionsInternalFn = HRESULT(TP_WV2_CALL*)(
    BOOL checkFlag, int32_t runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
