// The thread timers as a host drives them: through its own message loop rather than Timer::Pump.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "Timer.h"

namespace fx {
namespace {

// A host's loop: dispatches the thread's messages until pred holds or the time is up.
template <typename Pred>
void RunMessageLoop(DWORD maxMs, Pred pred) {
  const ULONGLONG end = GetTickCount64() + maxMs;
  while (!pred() && GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

TEST(WinTimer, MessageLoopDispatchesTicksOnTheCreatingThread) {
  const DWORD self = GetCurrentThreadId();
  int ticks = 0;
  bool rightThread = true;
  std::unique_ptr<Timer> timer(Timer::Schedule(
      [&](Timer&) {
        ++ticks;
        rightThread = rightThread && GetCurrentThreadId() == self;
      },
      50));
  const ULONGLONG start = GetTickCount64();
  RunMessageLoop(3000, [&] { return ticks >= 4; });
  const ULONGLONG elapsed = GetTickCount64() - start;
  EXPECT_GE(ticks, 4);
  EXPECT_TRUE(rightThread);
  EXPECT_GE(elapsed, 150u);  // about every 50 ms
}

// Takes the next expiry off the thread's queue without dispatching it.
bool TakeTimerMessage(MSG& msg) {
  const ULONGLONG end = GetTickCount64() + 2000;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    if (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) return true;
  }
  return false;
}

TEST(WinTimer, TickAlreadyQueuedBeforeCancelIsIgnored) {
  int ticks = 0;
  std::unique_ptr<Timer> timer(Timer::Schedule([&](Timer&) { ++ticks; }, 10));
  // Control: an expiry taken off the queue and dispatched late reaches a running timer.
  MSG pending = {};
  ASSERT_TRUE(TakeTimerMessage(pending));
  DispatchMessageW(&pending);
  ASSERT_EQ(ticks, 1);
  // The same late dispatch after Cancel finds no listed timer.
  ASSERT_TRUE(TakeTimerMessage(pending));
  timer->Cancel();
  DispatchMessageW(&pending);
  RunMessageLoop(60, [] { return false; });
  EXPECT_EQ(ticks, 1);
}

TEST(WinTimer, CancelInsideCallbackWithTwoTimers) {
  int first = 0;
  int second = 0;
  std::unique_ptr<Timer> a(Timer::Schedule(
      [&](Timer& self) {
        if (++first == 2) self.Cancel();
      },
      10));
  std::unique_ptr<Timer> b(Timer::Schedule([&](Timer&) { ++second; }, 10));
  RunMessageLoop(3000, [&] { return first >= 2 && second >= 6; });
  RunMessageLoop(60, [] { return false; });
  EXPECT_EQ(first, 2);
  EXPECT_GE(second, 6);
}

}  // namespace
}  // namespace fx
