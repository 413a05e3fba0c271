/*
 * Keeps the settings a host fills in before starting an environment and serves them back through
 * the getters and setters of the three options interfaces named in its ComObject base. The three
 * string options live in Text pairs, whose set flag keeps a null put apart from an empty one, and
 * share GetText and PutText. The three BOOL options share GetFlag and are stored exactly as
 * passed. Only the target version starts set; the other strings start unset and the flags start at
 * 0.
 */
#pragma once
// The environment options object the host hands to the runtime (which queries it for the options
// interfaces it knows). Strings come back as fresh task-allocator copies; an unset string reads as null.
#include <webview2/ComHelpers.h>

namespace wv2 {

// The runtime level the host is written against.
inline constexpr const char kTargetCompatibleBrowserVersion[] = "110.0.1587.40";

class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions2,
                       ICoreWebView2EnvironmentOptions3> {
 public:
  static ComPtr<EnvironmentOptions> Make() { return ComPtr<EnvironmentOptions>::Adopt(new EnvironmentOptions); }

  HRESULT TP_WV2_CALL get_AdditionalBrowserArguments(LPWSTR* value) override { return GetText(mArguments, value); }
  HRESULT TP_WV2_CALL put_AdditionalBrowserArguments(LPCWSTR value) override { return PutText(mArguments, value); }
  HRESULT TP_WV2_CALL get_Language(LPWSTR* value) override { return GetText(mLanguage, value); }
  HRESULT TP_WV2_CALL put_Language(LPCWSTR value) override { return PutText(mLanguage, value); }
  HRESULT TP_WV2_CALL get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return GetText(mTarget, value); }
  HRESULT TP_WV2_CALL put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return PutText(mTarget, value); }
  HRESULT TP_WV2_CALL get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return GetFlag(mSingleSignOn, allow);
  }
  HRESULT TP_WV2_CALL put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    mSingleSignOn = allow;
    return kOk;
  }
  HRESULT TP_WV2_CALL get_ExclusiveUserDataFolderAccess(BOOL* value) override { return GetFlag(mExclusive, value); }
  HRESULT TP_WV2_CALL put_ExclusiveUserDataFolderAccess(BOOL value) override {
    mExclusive = value;
    return kOk;
  }
  HRESULT TP_WV2_CALL get_IsCustomCrashReportingEnabled(BOOL* value) override { return GetFlag(mCrashReports, value); }
  HRESULT TP_WV2_CALL put_IsCustomCrashReportingEnabled(BOOL value) override {
    mCrashReports = value;
    return kOk;
  }

 private:
  struct Text {
    bool set = false;
    WString value;
  };
  // Widens each char of kTargetCompatibleBrowserVersion to one WChar, which keeps its meaning for
  // plain ASCII text like that version string. It then marks the value set, so
  // get_TargetCompatibleBrowserVersion returns it before any put.
  EnvironmentOptions() {
    for (const char* c = kTargetCompatibleBrowserVersion; *c; ++c) mTarget.value.push_back(WChar(*c));
    mTarget.set = true;
  }
  static HRESULT GetText(const Text& text, LPWSTR* out) {
    if (!out) return kPointer;
    *out = text.set ? TaskCopy(text.value.c_str()) : nullptr;
    // An unset string yields kOk with *out null; only a set string whose copy came back null
    // reports kOutOfMemory.
    return text.set && !*out ? kOutOfMemory : kOk;
  }
  static HRESULT PutText(Text& text, LPCWSTR value) {
    // A null value unsets the option and clears the stored text; an empty string counts as set and
    // reads back as an empty copy.
    text.set = value != nullptr;
    text.value = value ? WString(value) : WString();
    return kOk;
  }
  static HRESULT GetFlag(BOOL flag, BOOL* out) {
    if (!out) return kPointer;
    *out = flag;
    return kOk;
  }

  Text mArguments;
  Text mLanguage;
  Text mTarget;
  BOOL mSingleSignOn = 0;
  BOOL mExclusive = 0;
  BOOL mCrashReports = 0;
};

}  // namespace wv2
