#pragma once

#include <cstdint>

namespace fx {

// A key event for the editor delegate's key hooks: the Windows virtual-key code and the key's text.
struct KeyStroke {
  int32_t virtualKey = 0;  // 0 when the key has no virtual-key code in BrowserKeyCodeToVirtualKey's table
  char utf8[5] = {};       // at most 4 bytes of UTF-8 and a NUL
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The Windows virtual key for a browser keyCode: control keys, digits, letters and F1-F12 keep their code,
// keypad digits become the digit keys, everything else is 0.
int32_t BrowserKeyCodeToVirtualKey(int32_t keyCode);

// Builds a key stroke from what the page reports. A text that does not fit the 4 bytes of KeyStroke::utf8
// (the browser's key names such as "ArrowLeft") is cut at the last whole UTF-8 character within them.
KeyStroke MakeKeyStroke(int32_t keyCode, const char* utf8, bool shift, bool ctrl, bool alt);

// Posts a key-down of virtualKey to a native window (Windows); does nothing where there is no such window.
void PostKeyDownToWindow(void* window, int32_t virtualKey);

}  // namespace fx
