// macOS: the editor attaches to an NSView, and characters map to virtual keys without a keyboard layout:
// digits and letters are their upper-case ASCII codes, everything else (also every byte from 128) none.
#include "VST3KeyStroke.h"

namespace fx {

int LayoutVirtualKeyFor(char character) {
  const signed char c = static_cast<signed char>(character);
  if (c >= '0' && c <= '9') return c;
  if (c >= 'A' && c <= 'Z') return c;
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return 0;
}

const char* EditorPlatformType() { return "NSView"; }

}  // namespace fx
