// The user-interface timer on macOS: a CoreFoundation run-loop timer on the main run loop, in the common
// modes so it keeps ticking while the host runs a modal dialog or tracks the mouse. The first tick comes
// at once. Ticks run on the main thread whichever thread scheduled; there is no timer list and no lock.
// Plain C++: CoreFoundation is a C interface.
#include <CoreFoundation/CoreFoundation.h>

#include <utility>

#include "Timer.h"

namespace fx {
namespace {

class Timer_impl final : public Timer {
 public:
  Timer_impl(Callback callback, uint32_t periodMs) : mCallback(std::move(callback)), mPeriod(periodMs) {}

  ~Timer_impl() override { Cancel(); }

  void Cancel() override {
    if (!mTimer) return;
    CFRunLoopTimerInvalidate(mTimer);
    CFRelease(mTimer);
    mTimer = nullptr;
  }

  bool HasCallback() const { return bool(mCallback); }
  // Ticks run so far in this process (main thread only).
  static unsigned long TickCount() { return sTicks; }

  void Start() {
    CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
    mTimer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), double(mPeriod) * 0.001, 0, 0,
                                  &Timer_impl::Tick, &context);
    // When the system refuses the timer the object stays and never ticks.
    if (mTimer) CFRunLoopAddTimer(CFRunLoopGetMain(), mTimer, kCFRunLoopCommonModes);
  }

 private:
  static void Tick(CFRunLoopTimerRef, void* info) {
    auto* self = static_cast<Timer_impl*>(info);
    ++sTicks;
    // The host's run loop is no place for an exception.
    try {
      self->mCallback(*self);
    } catch (...) {
    }
  }

  static inline unsigned long sTicks = 0;
  CFRunLoopTimerRef mTimer = nullptr;
  Callback mCallback;
  uint32_t mPeriod;
};

}  // namespace

Timer* Timer::Schedule(Callback callback, uint32_t periodMs) {
  auto* timer = new Timer_impl(std::move(callback), periodMs);
  if (timer->HasCallback()) timer->Start();  // without a callback it never ticks, as elsewhere
  return timer;
}

int Timer::Pump(uint32_t waitMs) {
  // Hosts run the main run loop themselves; a plain host or a test runs it here.
  const unsigned long before = Timer_impl::TickCount();
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, double(waitMs) * 0.001, false);
  return int(Timer_impl::TickCount() - before);
}

}  // namespace fx
