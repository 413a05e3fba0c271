#include "KeyStroke.h"

namespace fx {

// No native editor window to forward keys to on this platform.
void PostKeyDownToWindow(void*, int32_t) {}

}  // namespace fx
