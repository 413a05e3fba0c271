// On Windows the tasks go through the calling thread's message loop, as the runtime's completions do: each
// task is one message to a message-only window of the thread that posted it.
#include <windows.h>

#include <deque>

#include "FakeWebView2.h"

namespace wv2fake {
namespace {

constexpr UINT kRunTask = WM_APP + 0x2B;

std::deque<std::function<void()>>& Tasks() {
  static std::deque<std::function<void()>> tasks;
  return tasks;
}

LRESULT CALLBACK TaskWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask) {
    if (!Tasks().empty()) {
      auto task = std::move(Tasks().front());
      Tasks().pop_front();
      task();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND TaskWindow() {
  static HWND window = nullptr;
  if (window && IsWindow(window)) return window;
  HINSTANCE instance = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&TaskWindowProc), &instance);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = TaskWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TpFakeWebView2Tasks";
  RegisterClassW(&wc);
  window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  return window;
}

}  // namespace

void PostTask(std::function<void()> task) {
  Tasks().push_back(std::move(task));
  PostMessageW(TaskWindow(), kRunTask, 0, 0);
}

void RunTasks() {
  MSG msg;
  for (int i = 0; i < 100000 && !Tasks().empty(); ++i) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void RunOneTask() { RunTasks(); }

int32_t PendingTaskCount() { return int32_t(Tasks().size()); }

}  // namespace wv2fake
