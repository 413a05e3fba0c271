#pragma once

#include <cstdint>

#include "GrowBuffer.h"

namespace fx {

class WebViewEditorDelegate;

// The editor's page, one self-contained HTML document stored in the module as standard base64 text. The
// build generates these from the document, so the sizes always match the document compiled in.
extern const char EmbeddedUIDocument[];
extern const int32_t kEmbeddedUIDocumentChars;  // characters of EmbeddedUIDocument, without the NUL
extern const int32_t kEmbeddedUIDocumentBytes;  // bytes the text decodes to

// Decodes the document into out as NUL-terminated text (kEmbeddedUIDocumentBytes + 1 bytes). False, and out
// empty, when the buffer cannot be had.
bool DecodeEmbeddedUI(GrowBuffer& out);

// Loads the decoded document into the delegate's web view as a string; the page set-up function the plug-in
// installs runs this.
void LoadEmbeddedUI(WebViewEditorDelegate& delegate);

}  // namespace fx
