// Linux: no editor (no web view here), so no platform type; characters map as on a US layout, which is
// what the page's key handling expects: letters and digits are their upper-case ASCII codes.
#include "VST3KeyStroke.h"

namespace fx {

int LayoutVirtualKeyFor(char character) {
  if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
  if ((character >= 'A' && character <= 'Z')) return character | 0x100;  // with Shift, as a layout reports it
  if ((character >= '0' && character <= '9') || character == ' ') return character;
  return -1;
}

const char* EditorPlatformType() { return nullptr; }

}  // namespace fx
