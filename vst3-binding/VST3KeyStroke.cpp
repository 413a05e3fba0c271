#include "VST3KeyStroke.h"

#include <vst3/StringConvert.h>

namespace fx {

int MapVST3KeyToVirtualKey(int keyCode, char character) {
  if (keyCode >= 128) return keyCode - 80;
  if (keyCode == 0 || keyCode == 57) return LayoutVirtualKeyFor(character);
  static const int kTable[57] = {
      0,                                       // 0: layout, above
      8,   9,   12,  13,  19,  27,  32,  34,   // back, tab, clear, return, pause, escape, space, next
      35,  36,  37,  38,  39,  40,  33,  34,   // end, home, left, up, right, down, page up, page down
      41,  42,  13,  44,  45,  46,  47,        // select, print, enter, snapshot, insert, delete, help
      96,  97,  98,  99,  100, 101, 102, 103, 104, 105,  // numeric pad 0-9
      106, 107, 108, 109, 110, 111,                      // multiply, add, separator, subtract, decimal, divide
      112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,  // F1-F12
      144, 145, 16,  17,  18,                            // num lock, scroll lock, shift, control, alt
  };
  if (keyCode > 0 && keyCode < 57) return kTable[keyCode];
  return 0;
}

KeyStroke MakeVST3KeyStroke(char16_t key, int16_t keyCode, int16_t modifiers) {
  KeyStroke stroke;
  char32_t c = key;
  if (c == 0) {
    const int low = keyCode & 0xFF;
    c = low >= 128 ? static_cast<char32_t>(low - 80) : keyCode == 7 ? U' ' : 0;
  }
  if (c != 0) {
    const char16_t one[2] = {static_cast<char16_t>(c), 0};
    char utf8[8] = {};
    vst3::Utf16ToUtf8(one, 1, utf8, sizeof utf8);
    if (utf8[0] != '\0' && utf8[1] == '\0') stroke.utf8[0] = utf8[0];
  }
  stroke.virtualKey = MapVST3KeyToVirtualKey(keyCode, stroke.utf8[0]);
  stroke.shift = (modifiers & 1) != 0;
  stroke.ctrl = (modifiers & 4) != 0;
  stroke.alt = (modifiers & 2) != 0;
  return stroke;
}

}  // namespace fx
