#pragma once
// A native window to host an editor in, as an AAX host's view container holds one: on Windows a hidden
// top-level window of its own class; elsewhere a placeholder the platform has no window system for.
#include <memory>

namespace aaxhost {

class NativeWindow {
 public:
  static std::unique_ptr<NativeWindow> Create(int width, int height);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  void* Handle() const { return mHandle; }

 private:
  NativeWindow() = default;
  void* mHandle = nullptr;
};

}  // namespace aaxhost
