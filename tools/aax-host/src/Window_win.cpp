/*
 * Makes a plain top-level window of the editor's size on Windows and destroys it with the object;
 * the window class is registered once per process.
 */
#include <windows.h>

#include <aaxhost/Window.h>

namespace aaxhost {

std::unique_ptr<NativeWindow> NativeWindow::Create(int width, int height) {
  static const wchar_t* kClass = L"AaxHostEditorWindow";
  // Registered once; if that fails, every window is left without a handle.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    return RegisterClassW(&wc) != 0;
  }();
  std::unique_ptr<NativeWindow> w(new NativeWindow());
  if (registered)
    w->mHandle = CreateWindowExW(0, kClass, L"aax-host editor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width,
                                 height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  return w;
}

NativeWindow::~NativeWindow() {
  if (mHandle) DestroyWindow(static_cast<HWND>(mHandle));
}

}  // namespace aaxhost
