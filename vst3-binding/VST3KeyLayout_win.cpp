// Windows: the keyboard layout of the calling thread decides the virtual key of a character; the editor
// attaches to an HWND.
#include <windows.h>

#include "VST3KeyStroke.h"

namespace fx {

int LayoutVirtualKeyFor(char character) {
  const SHORT key = VkKeyScanExA(character, GetKeyboardLayout(0));
  return key == -1 ? -1 : static_cast<int>(static_cast<unsigned short>(key));
}

const char* EditorPlatformType() { return "HWND"; }

}  // namespace fx
