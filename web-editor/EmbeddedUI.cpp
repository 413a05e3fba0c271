/*
 * Decodes the page stored in the module as base64 into a NUL-terminated buffer, then loads that
 * text into the delegate's web view as one HTML string.
 */
#include "EmbeddedUI.h"

#include <cstring>

#include "Base64.h"
#include "WebViewEditorDelegate.h"

namespace fx {

bool DecodeEmbeddedUI(GrowBuffer& out) {
  const int32_t size = kEmbeddedUIDocumentBytes + 1;
  out.Resize(size);
  // A size other than the one asked for means the buffer could not grow; it is emptied, so the
  // caller loads nothing.
  if (out.GetSize() != size) {
    out.Resize(0);
    return false;
  }
  uint8_t* bytes = out.Data();
  std::memset(bytes, 0, size_t(size));
  DecodeBase64(EmbeddedUIDocument, bytes, size - 1);
  // NUL-terminated whatever the decoder wrote.
  bytes[size - 1] = 0;
  return true;
}

void LoadEmbeddedUI(WebViewEditorDelegate& delegate) {
  GrowBuffer html(GrowBuffer::kPageGranularity);
  if (!DecodeEmbeddedUI(html)) return;
  delegate.LoadHtmlString(reinterpret_cast<const char*>(html.Data()));
}

}  // namespace fx
