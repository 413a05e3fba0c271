#pragma once

#include <cstdint>
#include <functional>

#include "GrowString.h"
#include "IWebView.h"

// Calls from WebKit's callbacks and the editor glue into the plug-in. An
// exception stops here: none may reach WebKit or the host's run loop. These live in a C++ file of their
// own because the GCC Objective-C runtime, which the Linux build of this layer uses, cannot catch C++
// exceptions inside Objective-C++ functions.
namespace fx::guarded {

void WebViewCreated(IWebView& owner) noexcept;
void PageMessage(IWebView& owner, const char* jsonText) noexcept;
// false when the hook throws
bool AllowNavigation(IWebView& owner, const char* url) noexcept;
bool AllowDownload(IWebView& owner, const char* mimeType) noexcept;
// localPath stays empty when the hook throws
void ChooseDownloadPath(IWebView& owner, const char* fileName, GrowString& localPath) noexcept;
void DownloadFinished(IWebView& owner, const char* path) noexcept;
void DownloadFailed(IWebView& owner, const char* path) noexcept;
void DownloadProgress(IWebView& owner, int64_t received, int64_t total) noexcept;

void Run(const std::function<void()>& function) noexcept;
void Run(const std::function<void(const char*)>& function, const char* text) noexcept;

}  // namespace fx::guarded
