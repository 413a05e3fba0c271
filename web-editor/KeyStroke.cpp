#include "KeyStroke.h"

#include <cstring>

namespace fx {

int32_t BrowserKeyCodeToVirtualKey(int32_t keyCode) {
  if (keyCode >= 96 && keyCode <= 105) return keyCode - 96 + 48;  // keypad digits act as the digit keys
  const bool same = keyCode == 8 || keyCode == 9 || keyCode == 13 || (keyCode >= 16 && keyCode <= 20) ||
                    keyCode == 27 || (keyCode >= 32 && keyCode <= 40) || keyCode == 45 || keyCode == 46 ||
                    (keyCode >= 48 && keyCode <= 57) || (keyCode >= 65 && keyCode <= 90) ||
                    (keyCode >= 112 && keyCode <= 123);
  return same ? keyCode : 0;
}

KeyStroke MakeKeyStroke(int32_t keyCode, const char* utf8, bool shift, bool ctrl, bool alt) {
  KeyStroke key;
  key.virtualKey = BrowserKeyCodeToVirtualKey(keyCode);
  key.shift = shift;
  key.ctrl = ctrl;
  key.alt = alt;
  if (!utf8) return key;
  constexpr size_t kRoom = sizeof(key.utf8) - 1;
  size_t n = strnlen(utf8, kRoom + 1);
  if (n > kRoom) {
    // Never leave half a character behind: back up over continuation bytes to the start of the character
    // that does not fit.
    n = kRoom;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(key.utf8, utf8, n);
  key.utf8[n] = '\0';
  return key;
}

}  // namespace fx
