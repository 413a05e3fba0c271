// Timers without a system message loop: each timer belongs to the thread that scheduled it, and its ticks
// run when that thread calls Timer::Pump. As with the Windows thread timers, one process-wide re-entrant
// lock guards the list and is held while a callback runs, so callbacks may schedule and cancel timers
// (their own included) and other threads wait until a running callback returns.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Timer.h"

namespace fx {

namespace {

using Clock = std::chrono::steady_clock;

class Timer_impl;

std::recursive_mutex& TimerLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Running timers in order of creation; not owned.
std::vector<Timer_impl*>& TimerList() {
  static std::vector<Timer_impl*> list;
  return list;
}

class Timer_impl final : public Timer {
 public:
  Timer_impl(Callback callback, uint32_t periodMs)
      : mCallback(std::move(callback)),
        mPeriod(std::chrono::milliseconds(periodMs > 0 ? periodMs : 1)),
        mOwner(std::this_thread::get_id()),
        mDue(Clock::now() + mPeriod) {}

  ~Timer_impl() override { Cancel(); }

  void Cancel() override {
    std::lock_guard<std::recursive_mutex> guard(TimerLock());
    if (!mRunning) return;
    auto& list = TimerList();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == this) {
        list.erase(it);
        break;
      }
    }
    mRunning = false;
  }

  bool Start() {
    std::lock_guard<std::recursive_mutex> guard(TimerLock());
    try {
      TimerList().push_back(this);
    } catch (...) {
      return false;  // not listed: like a refused system timer, it never ticks
    }
    mRunning = true;
    return true;
  }

  Callback mCallback;
  const Clock::duration mPeriod;
  const std::thread::id mOwner;
  Clock::time_point mDue;
  bool mRunning = false;
  uint64_t mLastPass = 0;  // the pump pass in which the timer last ticked
};

// Runs, under the lock, the first timer of this thread that is due and has not ticked in this pass.
// Returns false when there is none. The list is searched afresh each time because a callback may change it.
bool RunOneDueTick(uint64_t pass, Clock::time_point now) {
  std::lock_guard<std::recursive_mutex> guard(TimerLock());
  const auto self = std::this_thread::get_id();
  for (Timer_impl* timer : TimerList()) {
    if (timer->mOwner != self || timer->mLastPass == pass || timer->mDue > now) continue;
    timer->mLastPass = pass;
    // Ticks that fell due while nobody pumped are not made up: one tick, then the next period from now, as
    // a message loop coalesces expired timer messages.
    timer->mDue = now + timer->mPeriod;
    timer->mCallback(*timer);  // may cancel or delete this timer; the list is not touched after the call
    return true;
  }
  return false;
}

Clock::time_point NextDue(Clock::time_point deadline) {
  std::lock_guard<std::recursive_mutex> guard(TimerLock());
  const auto self = std::this_thread::get_id();
  Clock::time_point next = deadline;
  for (const Timer_impl* timer : TimerList()) {
    if (timer->mOwner == self && timer->mDue < next) next = timer->mDue;
  }
  return next;
}

}  // namespace

Timer* Timer::Schedule(Callback callback, uint32_t periodMs) {
  auto* timer = new Timer_impl(std::move(callback), periodMs);
  if (timer->mCallback) timer->Start();
  return timer;
}

int Timer::Pump(uint32_t waitMs) {
  static std::atomic<uint64_t> sPasses{0};
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  int ticks = 0;
  for (;;) {
    const uint64_t pass = ++sPasses;
    const auto now = Clock::now();
    while (RunOneDueTick(pass, now)) ++ticks;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_until(NextDue(deadline));
  }
  return ticks;
}

}  // namespace fx
