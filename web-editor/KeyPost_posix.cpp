#include "KeyStroke.h"

namespace fx {

// No native editor window to forward keys to: Linux builds have none, and the macOS editor glue
// (mac-platform/) does not call this.
void PostKeyDownToWindow(void*, int32_t) {}

}  // namespace fx
