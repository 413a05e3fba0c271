/*
 * Wraps each call into the plug-in's IWebView hooks, and into stored functions, in a catch-all so
 * that no exception leaves them; where a result is expected, a throw gives the refusing answer.
 */
#include "GuardedCalls.h"

namespace fx::guarded {

void WebViewCreated(IWebView& owner) noexcept {
  try {
    owner.OnWebViewCreated();
  } catch (...) {
  }
}

void PageMessage(IWebView& owner, const char* jsonText) noexcept {
  try {
    owner.OnPageMessage(jsonText);
  } catch (...) {
  }
}

bool AllowNavigation(IWebView& owner, const char* url) noexcept {
  try {
    return owner.AllowNavigation(url);
  } catch (...) {
    return false;
  }
}

bool AllowDownload(IWebView& owner, const char* mimeType) noexcept {
  try {
    return owner.AllowDownload(mimeType);
  } catch (...) {
    // A throwing hook refuses the download.
    return false;
  }
}

void ChooseDownloadPath(IWebView& owner, const char* fileName, GrowString& localPath) noexcept {
  try {
    owner.ChooseDownloadPath(fileName, localPath);
  } catch (...) {
    // Clears whatever the hook wrote before it threw, so a partly written path does not survive.
    localPath.Set("");
  }
}

void DownloadFinished(IWebView& owner, const char* path) noexcept {
  try {
    owner.OnDownloadFinished(path);
  } catch (...) {
  }
}

void DownloadFailed(IWebView& owner, const char* path) noexcept {
  try {
    owner.OnDownloadFailed(path);
  } catch (...) {
  }
}

void DownloadProgress(IWebView& owner, int64_t received, int64_t total) noexcept {
  try {
    owner.OnDownloadProgress(received, total);
  } catch (...) {
  }
}

void Run(const std::function<void()>& function) noexcept {
  try {
    // An empty function is skipped, since calling it would throw std::bad_function_call.
    if (function) function();
  } catch (...) {
  }
}

void Run(const std::function<void(const char*)>& function, const char* text) noexcept {
  try {
    if (function) function(text);
  } catch (...) {
  }
}

}  // namespace fx::guarded
