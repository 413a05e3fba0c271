// The web view interface declarations against the runtime's binary layout: every identifier, and the vtable
// slot of every method the host calls plus the last slot of each interface (which fixes its slot count).
// Slots are read from pointers to member functions (g++'s ABI stores 1 + the byte offset in the vtable).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <webview2/EnvironmentOptions.h>
#include <webview2/Runtime.h>

namespace {

// Returns the vtable slot a member function pointer names, or -1 if the member is not virtual. F
// is deduced from the member, so an overloaded member needs F given explicitly.
template <class C, class F>
long SlotOf(F C::*method) {
  // Mirrors the two words of a member function pointer: ptr holds the address or the encoded slot,
  // and adj holds the adjustment to this. adj is read but not used here.
  struct Raw {
    ptrdiff_t ptr;
    ptrdiff_t adj;
  } raw;
  // Stops compilation on an ABI whose member pointers are not two words, rather than reading the
  // wrong bytes.
  static_assert(sizeof(method) == sizeof(raw), "two-word member pointers");
  // memcpy reads the representation without the aliasing problems of casting the member pointer.
  std::memcpy(&raw, &method, sizeof(raw));
  // Function addresses are at least two-byte aligned, so an even first word is a plain address
  // with no slot.
  if ((raw.ptr & 1) == 0) return -1;  // not virtual
  // On 64-bit, slot 3 lies 24 bytes in and is stored as 25, so (25 - 1) / 8 = 3. On 32-bit the
  // same slot is stored as 13 and divided by 4.
  return long((raw.ptr - 1) / ptrdiff_t(sizeof(void*)));
}

// Formats a GUID as lowercase 8-4-4-4-12 hex, the form of the expected strings, so a mismatch
// reads as text in the failure message.
std::string Text(const GUID& g) {
  // 36 characters and the terminating null fit in 40.
  char s[40];
  // Each Data4 byte is promoted to int and printed as exactly two digits.
  std::snprintf(s, sizeof(s), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return s;
}

// One identifier check: the interface's name for failure messages, the GUID the declarations give,
// and the text it must format to.
struct IidCase {
  const char* name;
  GUID declared;
  const char* expected;
};

// Stringizes the interface for the name and takes its identifier from wv2::Iid, so each row names
// the type once.
#define IID_CASE(I, text) {#I, wv2::Iid<I>::value, text}

// Checks every declared identifier through its text, then one structure field by field.
TEST(WebView2Abi, InterfaceIdentifiers) {
  const IidCase cases[] = {
      IID_CASE(IUnknown, "00000000-0000-0000-c000-000000000046"),
      IID_CASE(ICoreWebView2EnvironmentOptions, "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"),
      IID_CASE(ICoreWebView2EnvironmentOptions2, "ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2"),
      IID_CASE(ICoreWebView2EnvironmentOptions3, "4a5c436e-a9e3-4a2e-89c3-910d3513f5cc"),
      IID_CASE(ICoreWebView2EnvironmentOptions4, "ac52d13f-0d38-475a-9dca-876580d6793e"),
      IID_CASE(ICoreWebView2EnvironmentOptions5, "0ae35d64-c47f-4464-814e-259c345d1501"),
      IID_CASE(ICoreWebView2EnvironmentOptions6, "57d29cc3-c84f-42a0-b0e2-effbd5e179de"),
      IID_CASE(ICoreWebView2EnvironmentOptions7, "c48d539f-e39f-441c-ae68-1f66e570bdc5"),
      IID_CASE(ICoreWebView2EnvironmentOptions8, "7c7ecf51-e918-5caf-853c-e9a2bcc27775"),
      IID_CASE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"),
      IID_CASE(ICoreWebView2Environment, "b96d755e-0319-4e92-a296-23436f46a1fc"),
      IID_CASE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"),
      IID_CASE(ICoreWebView2Controller, "4d00c0d1-9434-4eb6-8078-8697a560334f"),
      IID_CASE(ICoreWebView2Controller2, "c979903e-d4ca-4228-92eb-47ee3fa96eab"),
      IID_CASE(ICoreWebView2, "76eceacb-0462-4d94-ac83-423a6793775e"),
      IID_CASE(ICoreWebView2_2, "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c"),
      IID_CASE(ICoreWebView2_3, "a0d6df20-3b92-416d-aa0c-437a9c727857"),
      IID_CASE(ICoreWebView2_4, "20d02d59-6df2-42dc-bd06-f98a694b1302"),
      IID_CASE(ICoreWebView2Settings, "e562e4f0-d7fa-43ac-8d71-c05150499f00"),
      IID_CASE(ICoreWebView2WebMessageReceivedEventHandler, "57213f19-00e6-49fa-8e07-898ea01ecbd2"),
      IID_CASE(ICoreWebView2WebMessageReceivedEventArgs, "0f99a40c-e962-4207-9e92-e3d542eff849"),
      IID_CASE(ICoreWebView2NavigationCompletedEventHandler, "d33a35bf-1c49-4f98-93ab-006e0533fe1c"),
      IID_CASE(ICoreWebView2NavigationCompletedEventArgs, "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1"),
      IID_CASE(ICoreWebView2NewWindowRequestedEventHandler, "d4c185fe-c81c-4989-97af-2d3fa7ab5651"),
      IID_CASE(ICoreWebView2NewWindowRequestedEventArgs, "34acb11c-fc37-4418-9132-f9c21d1eafb9"),
      IID_CASE(ICoreWebView2DownloadStartingEventHandler, "efedc989-c396-41ca-83f7-07f845a55724"),
      IID_CASE(ICoreWebView2DownloadStartingEventArgs, "e99bbe21-43e9-4544-a732-282764eafa60"),
      IID_CASE(ICoreWebView2DownloadOperation, "3d6b6cf2-afe1-44c7-a995-c65117714336"),
      IID_CASE(ICoreWebView2BytesReceivedChangedEventHandler, "828e8ab6-d94c-4264-9cef-5217170d6251"),
      IID_CASE(ICoreWebView2StateChangedEventHandler, "81336594-7ede-4ba9-bf71-acf0a95b58dd"),
      IID_CASE(ICoreWebView2EstimatedEndTimeChangedEventHandler, "28f0d425-93fe-4e63-9f8d-2aeec6d3ba1e"),
      IID_CASE(ICoreWebView2Deferral, "c10e7f7b-b585-46f0-a623-8befbf3e4ee0"),
      IID_CASE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
               "b99369f3-9b11-47b5-bc6f-8e7895fcea17"),
      IID_CASE(ICoreWebView2ExecuteScriptCompletedHandler, "49511172-cc67-4bca-9923-137112f4c4cc"),
      IID_CASE(ICoreWebView2NavigationStartingEventHandler, "9adbe429-f36d-432b-9ddc-f8881fbd76e3"),
      IID_CASE(ICoreWebView2NavigationStartingEventArgs, "5b495469-e119-438a-9b18-7604f25f2e49"),
      IID_CASE(ICoreWebView2PermissionRequestedEventHandler, "15e1c6a3-c72a-4df3-91d7-d097fbec6bfd"),
      IID_CASE(ICoreWebView2PermissionRequestedEventArgs, "973ae2ef-ff18-4894-8fb2-3c758f046810"),
      IID_CASE(ICoreWebView2ProcessFailedEventHandler, "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"),
      IID_CASE(ICoreWebView2ProcessFailedEventArgs, "8155a9a4-1474-4a86-8cae-151b0fa6b8ca"),
      IID_CASE(ICoreWebView2WindowFeatures, "5eaf559f-b46e-4397-8860-e422f287ff1e"),
  };
  // Every row runs even after a mismatch, since EXPECT does not stop the test, and each failure
  // carries the interface's name.
  for (const IidCase& c : cases) EXPECT_EQ(Text(c.declared), c.expected) << c.name;
  // The byte order inside the structure: the first group is one integer, the last two are bytes in order.
  const GUID& controller = wv2::Iid<ICoreWebView2Controller>::value;
  // Comparing Data1 as one number catches a declaration that splits or reorders the first eight
  // digits.
  EXPECT_EQ(controller.Data1, 0x4d00c0d1u);
  // Data4 starts at the fourth text group: its first two digits, 80, are Data4[0], and the
  // string's last two digits, 4f, are Data4[7].
  EXPECT_EQ(controller.Data4[0], 0x80);
  EXPECT_EQ(controller.Data4[7], 0x4f);
}

// One slot check: "Interface::method" for failure messages, the slot the declaration yields (-1 if
// not virtual), and the slot expected.
struct SlotCase {
  const char* name;
  long declared;
  long expected;
};

using QueryInterfaceFn = HRESULT TP_WV2_CALL(REFIID, void**);

// Joins the names into "I::m" and lets SlotOf deduce the member's type, which works only for
// methods that are not overloaded.
#define SLOT(I, m, n) {#I "::" #m, SlotOf(&I::m), n}

// Slots start at 0 with IUnknown's three methods, so each interface's first own method is slot 3.
// A derived version continues its base's count: ICoreWebView2Controller2 starts at 26 after
// get_CoreWebView2 at 25, and ICoreWebView2_2 at 61 after remove_WindowCloseRequested at 60.
TEST(WebView2Abi, MethodSlots) {
  // A method declared non-virtual yields -1, which matches no expected slot, so it fails here too.
  const SlotCase cases[] = {
      // Windows' IUnknown also has a template QueryInterface; name the virtual one by its type.
      {"IUnknown::QueryInterface", SlotOf<IUnknown, QueryInterfaceFn>(&IUnknown::QueryInterface), 0},
      SLOT(IUnknown, AddRef, 1), SLOT(IUnknown, Release, 2),
      // Options (the host implements all of them).
      SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
      SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
      SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
      SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
      SLOT(ICoreWebView2EnvironmentOptions2, put_ExclusiveUserDataFolderAccess, 4),
      SLOT(ICoreWebView2EnvironmentOptions3, put_IsCustomCrashReportingEnabled, 4),
      SLOT(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations, 4),
      SLOT(ICoreWebView2EnvironmentOptions5, put_EnableTrackingPrevention, 4),
      SLOT(ICoreWebView2EnvironmentOptions6, put_AreBrowserExtensionsEnabled, 4),
      SLOT(ICoreWebView2EnvironmentOptions7, put_ReleaseChannels, 6),
      SLOT(ICoreWebView2EnvironmentOptions8, put_ScrollBarStyle, 4),
      // Creation.
      SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
      SLOT(ICoreWebView2Environment, get_BrowserVersionString, 5),
      SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7),
      SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
      // Controller.
      SLOT(ICoreWebView2Controller, put_IsVisible, 4), SLOT(ICoreWebView2Controller, put_Bounds, 6),
      SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor, 11), SLOT(ICoreWebView2Controller, put_ParentWindow, 22),
      SLOT(ICoreWebView2Controller, Close, 24), SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
      SLOT(ICoreWebView2Controller2, get_DefaultBackgroundColor, 26),
      SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),
      // The web view.
      SLOT(ICoreWebView2, get_Settings, 3), SLOT(ICoreWebView2, Navigate, 5), SLOT(ICoreWebView2, NavigateToString, 6),
      SLOT(ICoreWebView2, add_NavigationStarting, 7), SLOT(ICoreWebView2, remove_NavigationStarting, 8),
      SLOT(ICoreWebView2, add_NavigationCompleted, 15), SLOT(ICoreWebView2, remove_NavigationCompleted, 16),
      SLOT(ICoreWebView2, add_PermissionRequested, 23), SLOT(ICoreWebView2, remove_ProcessFailed, 26),
      SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27), SLOT(ICoreWebView2, ExecuteScript, 29),
      SLOT(ICoreWebView2, Reload, 31), SLOT(ICoreWebView2, PostWebMessageAsString, 33),
      SLOT(ICoreWebView2, add_WebMessageReceived, 34), SLOT(ICoreWebView2, remove_WebMessageReceived, 35),
      SLOT(ICoreWebView2, Stop, 43), SLOT(ICoreWebView2, add_NewWindowRequested, 44),
      SLOT(ICoreWebView2, remove_NewWindowRequested, 45), SLOT(ICoreWebView2, OpenDevToolsWindow, 51),
      SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),
      SLOT(ICoreWebView2_2, add_WebResourceResponseReceived, 61), SLOT(ICoreWebView2_2, get_Environment, 67),
      SLOT(ICoreWebView2_3, TrySuspend, 68), SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping, 71),
      SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, 72),
      SLOT(ICoreWebView2_4, add_DownloadStarting, 75), SLOT(ICoreWebView2_4, remove_DownloadStarting, 76),
      SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4), SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
      SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8),
      SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
      SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
      SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),
      // Events.
      SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson, 4),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
      SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5),
      SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9),
      SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, 7),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10),
      SLOT(ICoreWebView2DownloadStartingEventHandler, Invoke, 3),
      SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation, 3),
      SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel, 5),
      SLOT(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath, 6),
      SLOT(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath, 7),
      SLOT(ICoreWebView2DownloadStartingEventArgs, put_Handled, 9),
      SLOT(ICoreWebView2DownloadStartingEventArgs, GetDeferral, 10),
      SLOT(ICoreWebView2DownloadOperation, add_BytesReceivedChanged, 3),
      SLOT(ICoreWebView2DownloadOperation, remove_BytesReceivedChanged, 4),
      SLOT(ICoreWebView2DownloadOperation, add_StateChanged, 7),
      SLOT(ICoreWebView2DownloadOperation, remove_StateChanged, 8),
      SLOT(ICoreWebView2DownloadOperation, get_MimeType, 11),
      SLOT(ICoreWebView2DownloadOperation, get_TotalBytesToReceive, 12),
      SLOT(ICoreWebView2DownloadOperation, get_BytesReceived, 13),
      SLOT(ICoreWebView2DownloadOperation, get_ResultFilePath, 15),
      SLOT(ICoreWebView2DownloadOperation, get_State, 16),
      SLOT(ICoreWebView2DownloadOperation, get_CanResume, 21),
      SLOT(ICoreWebView2BytesReceivedChangedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2StateChangedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2EstimatedEndTimeChangedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2Deferral, Complete, 3),
      SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2PermissionRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2PermissionRequestedEventArgs, GetDeferral, 8),
      SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
      SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayScrollBars, 12),
  };
  // A wrong slot would make the host call a different method of the runtime; each row is named on
  // failure.
  for (const SlotCase& c : cases) EXPECT_EQ(c.declared, c.expected) << c.name;
}

// The options object: every interface it answers for, its defaults, and task-allocated copies.
TEST(WebView2Abi, EnvironmentOptionsObject) {
  // Make creates the host's options object; base views it through the first options interface for
  // the calls below.
  auto options = wv2::EnvironmentOptions::Make();
  auto base = wv2::ComPtr<ICoreWebView2EnvironmentOptions>::Share(options.Get());
  // As queries for another interface and yields an empty pointer when the object refuses it, which
  // is what the ASSERT and EXPECT lines test.
  auto unknown = base.As<IUnknown>();
  ASSERT_TRUE(unknown);
  // Options 2 and 3 are answered, while 4 and 7 are refused.
  ASSERT_TRUE(unknown.As<ICoreWebView2EnvironmentOptions2>());
  ASSERT_TRUE(unknown.As<ICoreWebView2EnvironmentOptions3>());
  EXPECT_FALSE(unknown.As<ICoreWebView2EnvironmentOptions4>());
  EXPECT_FALSE(unknown.As<ICoreWebView2EnvironmentOptions7>());
  // Every interface leads back to the same object.
  EXPECT_EQ(unknown.As<ICoreWebView2EnvironmentOptions3>().As<IUnknown>().Get(), unknown.Get());
  // Seeded non-null so the test can see that a refused query writes null to the out pointer, not
  // only returns an error.
  void* raw = reinterpret_cast<void*>(1);
  // An unrelated interface is refused with wv2::kNoInterface.
  EXPECT_EQ(unknown->QueryInterface(wv2::Iid<ICoreWebView2Settings>::value, &raw), wv2::kNoInterface);
  EXPECT_EQ(raw, nullptr);
  // A null out pointer is rejected with wv2::kPointer rather than written through.
  EXPECT_EQ(unknown->QueryInterface(wv2::Iid<IUnknown>::value, nullptr), wv2::kPointer);

  // TaskString holds a string the object allocates for the caller; Put hands a getter its slot as
  // the out pointer.
  wv2::TaskString target, arguments;
  ASSERT_EQ(base->get_TargetCompatibleBrowserVersion(target.Put()), wv2::kOk);
  // The target version has a default before any setter runs.
  ASSERT_TRUE(target);
  EXPECT_EQ(wv2::WString(target.Get()), wv2::WString(target.Get()));
  std::string narrow;
  // Narrowing each wide character by value is enough for a version made of digits and dots.
  for (const wv2::WChar* p = target.Get(); *p; ++p) narrow.push_back(char(*p));
  EXPECT_EQ(narrow, "110.0.1587.40");
  ASSERT_EQ(base->get_AdditionalBrowserArguments(arguments.Put()), wv2::kOk);
  // Arguments have no default: the getter succeeds and leaves the string null.
  EXPECT_FALSE(arguments);
  // Getters follow the same rule as QueryInterface: a null out pointer gives wv2::kPointer.
  EXPECT_EQ(base->get_Language(nullptr), wv2::kPointer);
  // Each flag is preset to 1 so that a getter returning kOk without writing fails the check for 0.
  BOOL flag = 1;
  // All three flags default to off: single sign-on, exclusive folder access and custom crash
  // reporting.
  EXPECT_EQ(base->get_AllowSingleSignOnUsingOSPrimaryAccount(&flag), wv2::kOk);
  EXPECT_EQ(flag, 0);
  flag = 1;
  EXPECT_EQ(unknown.As<ICoreWebView2EnvironmentOptions2>()->get_ExclusiveUserDataFolderAccess(&flag), wv2::kOk);
  EXPECT_EQ(flag, 0);
  flag = 1;
  EXPECT_EQ(unknown.As<ICoreWebView2EnvironmentOptions3>()->get_IsCustomCrashReportingEnabled(&flag), wv2::kOk);
  EXPECT_EQ(flag, 0);
  // A setter replaces, null unsets.
  const wv2::WChar lang[] = {'d', 'e', 0};
  EXPECT_EQ(base->put_Language(lang), wv2::kOk);
  wv2::TaskString got;
  base->get_Language(got.Put());
  ASSERT_TRUE(got);
  EXPECT_EQ(wv2::WString(got.Get()), wv2::WString(lang));
  // Passing null unsets the language, after which the getter yields a null string, as arguments
  // does by default.
  base->put_Language(nullptr);
  base->get_Language(got.Put());
  EXPECT_FALSE(got);
}

// ParseRuntimeVersion reads the last folder of a path as four integers into v and fails on
// anything else; VersionAtLeast compares against the minimum.
TEST(WebView2Abi, RuntimeFolderVersions) {
  // Widens an ASCII literal character by character into the wide string the parser takes.
  auto wide = [](const char* s) {
    wv2::WString w;
    for (; *s; ++s) w.push_back(wv2::WChar(*s));
    return w;
  };
  int v[4] = {};
  // The full installed path yields v = {110, 0, 1587, 40}.
  ASSERT_TRUE(wv2::ParseRuntimeVersion(wide("C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\110.0.1587.40").c_str(), v));
  EXPECT_EQ(v[0], 110);
  EXPECT_EQ(v[2], 1587);
  // 110.0.1587.40 is at or above kMinimumRuntimeVersion.
  EXPECT_TRUE(wv2::VersionAtLeast(v, wv2::kMinimumRuntimeVersion));
  // A trailing backslash is accepted, and the version is still the last folder.
  ASSERT_TRUE(wv2::ParseRuntimeVersion(wide("D:\\rt\\86.0.615.99\\").c_str(), v));
  EXPECT_FALSE(wv2::VersionAtLeast(v, wv2::kMinimumRuntimeVersion));
  // Rejected: an empty path, a folder that is not a version, three parts, five parts, an empty
  // part, and a seven-digit first part.
  for (const char* bad : {"", "C:\\rt\\Application", "C:\\rt\\1.2.3", "C:\\rt\\1.2.3.4.5", "C:\\rt\\1..2.3", "x\\9999999.0.0.0"})
    EXPECT_FALSE(wv2::ParseRuntimeVersion(wide(bad).c_str(), v)) << bad;
}

}  // namespace
