/*
 * Stands in for the browser control in tests. Each call from the owner is appended to public
 * records, and scripts can be dropped or completed as the test's flags say. ArbitraryMessages
 * reads the recorded scripts back through ParseSAMFD.
 */
#include "RecordingWebView.h"

#include <cstdio>
#include <memory>

#include "Base64.h"

namespace fx::testing {

RecordingWebView& RecordingWebView::Attach(IWebView& view) {
  auto impl = std::make_unique<RecordingWebView>(view);
  RecordingWebView& ref = *impl;
  // The view takes ownership, so the returned reference lives as long as the view keeps this
  // object.
  view.ReplaceImpl(std::move(impl));
  return ref;
}

void* RecordingWebView::OpenWebView(void* parent, float x, float y, float w, float h, float scale) {
  opens.push_back({parent, {x, y, w, h, scale}});
  isOpen = true;
  // The owner hears "created" before OpenWebView returns, which is the order of a synchronous
  // platform.
  if (createOnOpen) mOwner.OnWebViewCreated();
  return openResult;
}

void RecordingWebView::DisposeWebView() {
  ++disposeCalls;
  isOpen = false;
}

void RecordingWebView::EvaluateJavaScript(const char* script, ScriptCompletion completion) {
  // A dropped script is only counted, and its completion is never called.
  if (dropScriptsWhileClosed && !isOpen) {
    ++droppedScripts;
    return;
  }
  scripts.emplace_back(script);
  if (completion) completion(scriptResult.c_str());
}

void RecordingWebView::SetViewBounds(float x, float y, float w, float h, float scale) {
  bounds.push_back({x, y, w, h, scale});
}

void RecordingWebView::ClearRecords() {
  scripts.clear();
  htmlLoads.clear();
  urlLoads.clear();
  opens.clear();
  bounds.clear();
  disposeCalls = 0;
  droppedScripts = 0;
}

std::vector<std::string> RecordingWebView::ScriptsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& s : scripts) {
    if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
  }
  return out;
}

std::vector<std::string> RecordingWebView::ArbitraryMessages(int msgTag) const {
  std::vector<std::string> out;
  for (const auto& s : scripts) {
    int tag = 0;
    long long size = 0;
    std::string payload;
    if (ParseSAMFD(s, tag, size, payload) && tag == msgTag) out.push_back(std::move(payload));
  }
  return out;
}

bool RecordingWebView::ParseSAMFD(const std::string& script, int& msgTag, long long& size, std::string& payload) {
  int consumed = 0;
  // %n is stored only when the text matches through the opening quote, so consumed stays 0 on a
  // partial match.
  if (std::sscanf(script.c_str(), "SAMFD(%d, %lld, \"%n", &msgTag, &size, &consumed) != 2 || consumed == 0)
    return false;
  const size_t start = size_t(consumed);
  const size_t end = script.find('"', start);
  // The closing quote must be followed by ")" and then the end of the script, as in SAMFD(3, 5,
  // "aGk=").
  if (end == std::string::npos || script.compare(end, 2, "\")") != 0 || end + 2 != script.size()) return false;
  const std::string text = script.substr(start, end - start);
  const int32_t bytes = Base64DecodedSize(text.c_str());
  // A decoded size of zero or less gives an empty payload.
  payload.assign(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) DecodeBase64(text.c_str(), payload.data(), bytes);
  return true;
}

}  // namespace fx::testing
