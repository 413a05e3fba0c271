#pragma once

#include <cstdint>
#include <functional>

namespace fx {

// A periodic callback on the thread that created it (the host's user-interface thread), never on the audio
// thread. Ticks run while that thread dispatches its events: on Windows its message loop, elsewhere
// Timer::Pump. After Cancel no further tick runs, also for a tick already pending, and a callback may cancel
// its own timer or schedule and cancel others.
class Timer {
 public:
  using Callback = std::function<void(Timer& timer)>;

  // Creates and starts a timer with period milliseconds between ticks; the caller owns the result. callback
  // must not be empty. When the system refuses the timer the object is still returned and never ticks.
  static Timer* Schedule(Callback callback, uint32_t periodMs);

  // Dispatches the calling thread's events for about waitMs milliseconds (once, without waiting, for 0), so
  // the ticks of the timers created on this thread run. Hosts with their own event loop do not need it;
  // tests and the plain hosts of this project pump with it. Returns the number of ticks that ran.
  static int Pump(uint32_t waitMs);

  virtual ~Timer() = default;
  // Stops the timer; further calls do nothing.
  virtual void Cancel() = 0;

 protected:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
};

}  // namespace fx
