#include "Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace fx {
namespace {

using namespace std::chrono_literals;

// Pumps the calling thread until pred holds or about two seconds pass.
template <typename Pred>
bool PumpUntil(Pred pred) {
  for (int i = 0; i < 200 && !pred(); ++i) Timer::Pump(10);
  return pred();
}

TEST(Timer, TicksOnTheCreatingThreadWithItselfAsArgument) {
  const auto self = std::this_thread::get_id();
  int ticks = 0;
  bool rightThread = true;
  Timer* seen = nullptr;
  std::unique_ptr<Timer> timer(Timer::Schedule(
      [&](Timer& t) {
        ++ticks;
        seen = &t;
        rightThread = rightThread && std::this_thread::get_id() == self;
      },
      20));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 5; }));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(rightThread);
  EXPECT_EQ(seen, timer.get());
  // Five ticks of 20 ms take about 100 ms; generous bounds for loaded machines.
  EXPECT_GE(elapsed, 80ms);
  EXPECT_LT(elapsed, 1500ms);
}

TEST(Timer, NoTickAfterCancel) {
  int ticks = 0;
  std::unique_ptr<Timer> timer(Timer::Schedule([&](Timer&) { ++ticks; }, 10));
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; }));
  // Let expiries pile up before cancelling, so a tick is pending when Cancel runs.
  std::this_thread::sleep_for(40ms);
  timer->Cancel();
  const int atCancel = ticks;
  Timer::Pump(80);
  EXPECT_EQ(ticks, atCancel);
  timer->Cancel();  // a second cancel does nothing
}

TEST(Timer, CancelFromInsideTheCallback) {
  int ticks = 0;
  bool completed = false;
  std::unique_ptr<Timer> timer(Timer::Schedule(
      [&](Timer& t) {
        if (++ticks == 3) {
          t.Cancel();
          completed = true;  // the running callback finishes after cancelling itself
        }
      },
      10));
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  Timer::Pump(80);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(completed);
}

TEST(Timer, TwoTimersAreIndependent) {
  int first = 0;
  int second = 0;
  std::unique_ptr<Timer> a(Timer::Schedule([&](Timer&) { ++first; }, 10));
  std::unique_ptr<Timer> b(Timer::Schedule([&](Timer&) { ++second; }, 15));
  ASSERT_TRUE(PumpUntil([&] { return first >= 2 && second >= 2; }));
  a->Cancel();
  const int firstAtCancel = first;
  const int secondAtCancel = second;
  ASSERT_TRUE(PumpUntil([&] { return second >= secondAtCancel + 3; }));
  EXPECT_EQ(first, firstAtCancel);

  // A callback may cancel and delete another timer.
  int third = 0;
  std::unique_ptr<Timer> c(Timer::Schedule([&](Timer&) { ++third; }, 10));
  Timer* victim = c.release();
  std::unique_ptr<Timer> killer(Timer::Schedule(
      [&](Timer& self) {
        delete victim;
        victim = nullptr;
        self.Cancel();
      },
      10));
  ASSERT_TRUE(PumpUntil([&] { return victim == nullptr; }));
  const int thirdAtDelete = third;
  Timer::Pump(60);
  EXPECT_EQ(third, thirdAtDelete);
}

TEST(Timer, EmptyCallbackNeverTicks) {
  std::unique_ptr<Timer> timer(Timer::Schedule(Timer::Callback(), 10));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(Timer::Pump(50), 0);
  timer->Cancel();
}

TEST(Timer, TicksOnlyWhereTheTimerWasCreated) {
  std::atomic<int> ticks{0};
  std::atomic<bool> ownerTicked{false};
  std::atomic<int> phase{0};
  std::thread owner([&] {
    std::unique_ptr<Timer> timer(Timer::Schedule(
        [&](Timer&) {
          ++ticks;
          ownerTicked = true;
        },
        10));
    phase = 1;
    while (phase.load() < 2) std::this_thread::sleep_for(1ms);  // not pumping yet
    for (int i = 0; i < 200 && ticks.load() == 0; ++i) Timer::Pump(10);
  });
  while (phase.load() < 1) std::this_thread::sleep_for(1ms);
  Timer::Pump(60);  // the main thread's pumping runs nothing of the other thread's timer
  EXPECT_EQ(ticks.load(), 0);
  phase = 2;
  owner.join();
  EXPECT_TRUE(ownerTicked.load());
}

TEST(Timer, CancelFromAnotherThreadStopsTicks) {
  std::atomic<int> ticks{0};
  std::atomic<Timer*> shared{nullptr};
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    Timer* timer = Timer::Schedule(
        [&](Timer&) {
          ++ticks;
          std::this_thread::sleep_for(2ms);  // widen the window in which Cancel must wait
        },
        5);
    shared = timer;
    while (!stop.load()) Timer::Pump(5);
  });
  while (!shared.load() || ticks.load() < 3) std::this_thread::sleep_for(1ms);
  shared.load()->Cancel();
  const int atCancel = ticks.load();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(ticks.load(), atCancel);
  stop = true;
  owner.join();
  delete shared.load();
}

}  // namespace
}  // namespace fx
