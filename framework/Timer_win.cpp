// Thread timers of the Windows user interface: each expiry is dispatched by the message loop of the thread
// that scheduled the timer. The module keeps its running timers in one list under a re-entrant critical
// section, held while a callback runs, so the ticks of every instance in the process are serialised and a
// callback may cancel its own timer.
#include <windows.h>

#include <cstdint>

#include "GrowBuffer.h"
#include "Timer.h"

namespace fx {

namespace {

class Timer_impl;

// Created by static initialisation before any timer can exist, and torn down after the list at exit.
struct TimerLock {
  TimerLock() { InitializeCriticalSection(&section); }
  ~TimerLock() { DeleteCriticalSection(&section); }
  CRITICAL_SECTION section;
};
TimerLock gTimerLock;
GrowBuffer gTimerList(GrowBuffer::kPageGranularity);  // Timer_impl*, not owned, in order of creation

struct LockGuard {
  LockGuard() { EnterCriticalSection(&gTimerLock.section); }
  ~LockGuard() { LeaveCriticalSection(&gTimerLock.section); }
};

thread_local int tTicksRun = 0;

int ListCount() { return gTimerList.GetSize() / int32_t(sizeof(Timer_impl*)); }
Timer_impl** ListItems() { return reinterpret_cast<Timer_impl**>(gTimerList.Data()); }

class Timer_impl final : public Timer {
 public:
  Timer_impl(Callback callback, uint32_t periodMs) : mCallback(std::move(callback)), mPeriod(periodMs) {}
  ~Timer_impl() override { Cancel(); }

  void Cancel() override;

  static void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

  UINT_PTR mId = 0;
  Callback mCallback;
  uint32_t mPeriod;
};

void Timer_impl::Cancel() {
  if (mId == 0) return;
  // Stop the expiries before taking the lock; a tick already dispatched finds no entry once we are out.
  KillTimer(nullptr, mId);
  LockGuard guard;
  const int count = ListCount();
  Timer_impl** items = ListItems();
  for (int i = 0; i < count; ++i) {
    if (items[i] == this) {
      for (int j = i; j + 1 < count; ++j) items[j] = items[j + 1];
      gTimerList.Resize((count - 1) * int32_t(sizeof(Timer_impl*)));
      break;
    }
  }
  mId = 0;
}

void CALLBACK Timer_impl::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  LockGuard guard;
  const int count = ListCount();
  Timer_impl** items = ListItems();
  for (int i = 0; i < count; ++i) {
    if (items[i]->mId == id) {
      ++tTicksRun;
      items[i]->mCallback(*items[i]);  // may change the list: stop walking right after
      break;
    }
  }
}

}  // namespace

Timer* Timer::Schedule(Callback callback, uint32_t periodMs) {
  auto* timer = new Timer_impl(std::move(callback), periodMs);
  if (!timer->mCallback) return timer;
  timer->mId = SetTimer(nullptr, 0, periodMs, &Timer_impl::TimerProc);
  if (timer->mId != 0) {
    LockGuard guard;
    const int count = ListCount();
    const int32_t bytes = (count + 1) * int32_t(sizeof(Timer_impl*));
    gTimerList.Resize(bytes);
    if (gTimerList.GetSize() == bytes) ListItems()[count] = timer;
  }
  return timer;
}

int Timer::Pump(uint32_t waitMs) {
  const int before = tTicksRun;
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
  }
  return tTicksRun - before;
}

}  // namespace fx
