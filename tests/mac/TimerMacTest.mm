#include "Timer.h"

#include <memory>
#include <stdexcept>

#include "MacTestSupport.h"

namespace fx::testing {
namespace {

class TimerMacTest : public MacTest {};

TEST_F(TimerMacTest, FirstTickComesAtOnceThenEveryPeriod) {
  int ticks = 0;
  std::unique_ptr<Timer> timer(Timer::Schedule([&](Timer&) { ++ticks; }, 50));
  EXPECT_EQ(TpRunLoopTimerCount(), 1);
  RunFor(0.0);
  EXPECT_EQ(ticks, 1);  // without waiting one period
  RunFor(0.049);
  EXPECT_EQ(ticks, 1);
  RunFor(0.001);
  EXPECT_EQ(ticks, 2);
  RunFor(0.5);
  EXPECT_EQ(ticks, 12);
}

TEST_F(TimerMacTest, TicksWhileTheLoopRunsModalOrTracksTheMouse) {
  int ticks = 0;
  std::unique_ptr<Timer> timer(Timer::Schedule([&](Timer&) { ++ticks; }, 50));
  CFRunLoopRunInMode(TpRunLoopModeNamed("NSModalPanelRunLoopMode"), 0.1, false);
  EXPECT_EQ(ticks, 3);
  CFRunLoopRunInMode(TpRunLoopModeNamed("NSEventTrackingRunLoopMode"), 0.1, false);
  EXPECT_EQ(ticks, 5);
}

TEST_F(TimerMacTest, CancelStopsTicksAndIsHarmlessTwiceAndBeforeDestruction) {
  int ticks = 0;
  Timer* timer = Timer::Schedule([&](Timer&) { ++ticks; }, 50);
  RunFor(0.0);
  timer->Cancel();
  EXPECT_EQ(TpRunLoopTimerCount(), 0);
  timer->Cancel();
  RunFor(0.5);
  EXPECT_EQ(ticks, 1);
  delete timer;
}

TEST_F(TimerMacTest, CallbackMayCancelItsOwnTimer) {
  int ticks = 0;
  std::unique_ptr<Timer> timer(Timer::Schedule(
      [&](Timer& self) {
        if (++ticks == 3) self.Cancel();
      },
      10));
  RunFor(1.0);
  EXPECT_EQ(ticks, 3);
}

TEST_F(TimerMacTest, AThrowingCallbackStaysInsideTheTick) {
  int ticks = 0;
  std::unique_ptr<Timer> timer(Timer::Schedule(
      [&](Timer&) {
        ++ticks;
        throw std::runtime_error("tick failed");
      },
      50));
  RunFor(0.05);
  EXPECT_EQ(ticks, 2);
}

TEST_F(TimerMacTest, WithoutCallbackNothingIsScheduled) {
  std::unique_ptr<Timer> timer(Timer::Schedule(Timer::Callback(), 50));
  EXPECT_EQ(TpRunLoopTimerCount(), 0);
}

TEST_F(TimerMacTest, PumpRunsTheMainLoopAndCountsTicks) {
  std::unique_ptr<Timer> timer(Timer::Schedule([](Timer&) {}, 50));
  EXPECT_EQ(Timer::Pump(100), 3);  // at once, 50 ms, 100 ms
}

}  // namespace
}  // namespace fx::testing
