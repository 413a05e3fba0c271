#include <aaxhost/Window.h>

namespace aaxhost {

namespace {
// Stands for a window: a module built for POSIX here has no editor window to open in it.
int gPlaceholder = 0;
}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::Create(int, int) {
  std::unique_ptr<NativeWindow> w(new NativeWindow());
  w->mHandle = &gPlaceholder;
  return w;
}

NativeWindow::~NativeWindow() = default;

}  // namespace aaxhost
