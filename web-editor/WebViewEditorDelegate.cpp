#include "WebViewEditorDelegate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Base64.h"
#include "Folders.h"

namespace fx {
namespace {

// Room for any of the short calls: a double written with six decimals takes at most 317 characters.
constexpr int32_t kShortCallLength = 1024;

// "%f" without the process locale: a host that switched to a decimal comma must not turn "0.5" into "0,5",
// which the page would read as two arguments.
struct FixedText {
  char text[400];
  explicit FixedText(double value) {
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, 6);
    *(result.ec == std::errc() ? result.ptr : text) = '\0';
  }
};

}  // namespace

WebViewEditorDelegate::WebViewEditorDelegate(int nParams) : IEditorDelegate(nParams), IWebView(true, false, "") {}

WebViewEditorDelegate::~WebViewEditorDelegate() {
  DisposeWebView();
  ReleaseHelperView();
}

void WebViewEditorDelegate::CloseEditor() {
  DisposeWebView();
  OnEditorClosed();
}

void WebViewEditorDelegate::RunOrQueueScript(const char* script) {
  if (!script) return;
  {
    std::lock_guard<std::mutex> lock(mPendingScriptsLock);
    if (!mContentLoaded || mFlushingScripts) {
      try {
        mPendingScripts.emplace_back(script);
        mPendingScriptBytes += mPendingScripts.back().size();
        while (mPendingScripts.size() > kMaxPendingScripts || mPendingScriptBytes > kMaxPendingScriptBytes) {
          mPendingScriptBytes -= mPendingScripts.front().size();
          mPendingScripts.pop_front();
        }
      } catch (...) {
        // No memory for the copy: the script is lost, as any script the page cannot take.
      }
      return;
    }
  }
  EvaluateJavaScript(script, {});
}

void WebViewEditorDelegate::FlushQueuedScripts() {
  // Taken out in batches so the web view is called without the lock; scripts sent meanwhile join the queue
  // and keep their place behind the batch.
  for (;;) {
    std::deque<std::string> batch;
    {
      std::lock_guard<std::mutex> lock(mPendingScriptsLock);
      if (mPendingScripts.empty()) {
        mFlushingScripts = false;
        return;
      }
      mFlushingScripts = true;
      batch.swap(mPendingScripts);
      mPendingScriptBytes = 0;
    }
    for (const std::string& script : batch) EvaluateJavaScript(script.c_str(), {});
  }
}

void WebViewEditorDelegate::PostParamValueToUI(int paramIdx, double value, bool normalized) {
  if (!normalized) {
    const IParam* param = GetParam(paramIdx);
    if (!param) return;  // nothing to normalise against, and the page knows no such parameter
    value = NormalizedForEditor(*param, value);
  }
  GrowString script;
  script.Printf(std::min(mMaxScriptLength, kShortCallLength), "SPVFD(%i, %s)", paramIdx, FixedText(value).text);
  SendScript(script);
}

void WebViewEditorDelegate::PostControlValueToUI(int ctrlTag, double value) {
  GrowString script;
  script.Printf(std::min(mMaxScriptLength, kShortCallLength), "SCVFD(%i, %s)", ctrlTag, FixedText(value).text);
  SendScript(script);
}

void WebViewEditorDelegate::PostMidiToUI(const MidiMessage& msg) {
  GrowString script;
  script.Printf(std::min(mMaxScriptLength, kShortCallLength), "SMMFD(%i, %i, %i)", int(msg.status),
                int(msg.data1), int(msg.data2));
  SendScript(script);
}

void WebViewEditorDelegate::PostControlMessageToUI(int ctrlTag, int msgTag, int dataSize, const void* data) {
  char head[64];
  std::snprintf(head, sizeof(head), "SCMFD(%i, %i, ", ctrlTag, msgTag);
  SendBase64Call(head, dataSize, data);
}

void WebViewEditorDelegate::PostArbitraryMessageToUI(int msgTag, int dataSize, const void* data) {
  char head[64];
  std::snprintf(head, sizeof(head), "SAMFD(%i, ", msgTag);
  SendBase64Call(head, dataSize, data);
}

// head, then the base64 buffer's size (its NUL included), then the base64 text in double quotes.
void WebViewEditorDelegate::SendBase64Call(const char* head, int dataSize, const void* data) {
  if (dataSize < 0 || !data) dataSize = 0;
  const int64_t bufferSize = Base64EncodedSize(dataSize);
  // A call longer than the script limit is cut there, so only the bytes whose characters can appear in the
  // cut text are encoded; the size argument still names the whole buffer.
  const int64_t limit = std::max(mMaxScriptLength, 0);
  const int32_t encoded = int32_t(std::min<int64_t>(dataSize, (limit / 4 + 1) * 3));
  GrowBuffer text(GrowBuffer::kPageGranularity);
  const int64_t textBytes = Base64EncodedSize(encoded);
  if (!text.Resize(int32_t(textBytes)) || text.GetSize() != textBytes) return;
  EncodeBase64(data, static_cast<char*>(text.Get()), encoded);
  const int64_t callLength = int64_t(std::strlen(head)) + 24 + textBytes;
  GrowString script;
  script.Printf(int32_t(std::min(limit, callLength)), "%s%lld, \"%s\")", head, static_cast<long long>(bufferSize),
                static_cast<const char*>(text.Get()));
  SendScript(script);
}

void WebViewEditorDelegate::SendJSONFromDelegate(const nlohmann::json& value) {
  // Invalid UTF-8 in a text becomes U+FFFD instead of an exception out of a web view callback.
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > size_t(INT32_MAX)) return;
  PostArbitraryMessageToUI(-1, int(text.size()), text.data());
}

nlohmann::json WebViewEditorDelegate::MakeParamListMessage() const {
  nlohmann::json params = nlohmann::json::array();
  for (int i = 0; i < NParams(); ++i) {
    const IParam* param = GetParam(i);
    if (!param) continue;
    GrowString text;
    param->WriteJson(text, i);
    // Parsed without exceptions: the parameter writes valid JSON, and should it ever not, the page still
    // gets an entry at this index rather than an exception in the web view's handler.
    nlohmann::json one = nlohmann::json::parse(text.Get(), nullptr, false);
    params.push_back(one.is_object() ? std::move(one) : nlohmann::json{{"id", i}});
  }
  nlohmann::json message = nlohmann::json::object();
  message["id"] = "params";
  message["params"] = std::move(params);
  return message;
}

void WebViewEditorDelegate::OnWebViewCreated() {
  try {
    if (mPageSetupFunction) mPageSetupFunction();
  } catch (...) {
    // The platform's event handler is no place for an exception; the page simply stays empty.
  }
}

void WebViewEditorDelegate::OnWebContentLoaded() {
  try {
    {
      std::lock_guard<std::mutex> lock(mPendingScriptsLock);
      mContentLoaded = true;
    }
    const nlohmann::json message = MakeParamListMessage();
    SendJSONFromDelegate(message);
    FlushQueuedScripts();  // only the macOS build queues
    OnEditorOpened();
  } catch (...) {
  }
}

void WebViewEditorDelegate::OnPageMessage(const char* jsonText) {
  try {
    DispatchPageMessage(jsonText);
  } catch (...) {
    // Whatever a hook throws stays here: the message is lost, the web view's handler returns normally.
  }
}

}  // namespace fx
