#include <windows.h>

#include "KeyStroke.h"

namespace fx {

void PostKeyDownToWindow(void* window, int32_t virtualKey) {
  // A null window would make PostMessage queue the key on this thread instead of any window.
  if (!window) return;
  PostMessageA(static_cast<HWND>(window), WM_KEYDOWN, WPARAM(virtualKey), 0);
}

}  // namespace fx
