/*
 * Drives periodic ticks with a clock moved by hand, and runs plain tasks and a stoppable loop on a
 * real runtime. In the tick tests time passes only through the fake clock, so due times are exact.
 * Where a second thread is involved, the clock is first asked whether a sleeper is waiting on it.
 */
#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace halcyra {
namespace {

using namespace std::chrono_literals;

TEST(IntervalTest, FirstTickAtOnceThenOnePerPeriod) {
  FakeClock clock;
  Interval interval(clock, 1s, MissedTicks::Burst);
  std::stop_source stop;
  MonoTime start = clock.now();
  EXPECT_TRUE(interval.tick(stop.get_token()));
  EXPECT_EQ(clock.now(), start);

  std::atomic<int> ticks = 0;
  std::jthread loop([&](std::stop_token token) {
    while (interval.tick(token)) {
      ++ticks;
    }
  });
  // Once the loop is asleep, a count of 0 means that it waits for its deadline, not that it has
  // yet to start.
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(ticks, 0);
  clock.advance(1s);
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(ticks, 1);
  loop.request_stop();
}

struct MissedCase {
  MissedTicks behaviour;
  int ticks_at_once;                              // after a 3.5 s hold-up
  std::chrono::milliseconds next_after_catch_up;  // deadline of the tick after those, from the start
};

TEST(IntervalTest, LateTicksBurstOrDelay) {
  const MissedCase cases[] = {
      // Burst: the ticks due at 1, 2 and 3 s come back to back; the next is still due at 4 s.
      {MissedTicks::Burst, 3, 4000ms},
      // Delay: one late tick at 3.5 s; the next comes a period later.
      {MissedTicks::Delay, 1, 4500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.behaviour));
    FakeClock clock;
    MonoTime start = clock.now();
    Interval interval(clock, 1s, c.behaviour);
    std::stop_source stop;
    ASSERT_TRUE(interval.tick(stop.get_token()));
    clock.advance(3500ms);
    int at_once = 0;
    // Only deadlines already reached are ticked, because a tick that had to sleep would never
    // wake: nothing else advances the clock.
    while (interval.next_deadline() <= clock.now()) {
      ASSERT_TRUE(interval.tick(stop.get_token()));
      ++at_once;
    }
    EXPECT_EQ(at_once, c.ticks_at_once);
    EXPECT_EQ(interval.next_deadline() - start, c.next_after_catch_up);
  }
}

TEST(IntervalTest, StopEndsAWaitingTick) {
  FakeClock clock;
  Interval interval(clock, 10s, MissedTicks::Delay);
  std::stop_source stop;
  ASSERT_TRUE(interval.tick(stop.get_token()));
  // The stop is sent only after the main thread sleeps inside tick, so it ends a wait in progress.
  // The clock stands still, so the 10 s deadline cannot end it instead.
  std::jthread stopper([&] {
    clock.wait_for_sleepers(1);
    stop.request_stop();
  });
  EXPECT_FALSE(interval.tick(stop.get_token()));
}

TEST(TaskRuntimeTest, SpawnedTasksRunAndShutdownStopsLoops) {
  TaskRuntime runtime(2);
  std::atomic<int> done = 0;
  for (int i = 0; i < 10; ++i) {
    runtime.spawn([&] { ++done; });
  }
  runtime.spawn([] { throw std::runtime_error("a failing task is only logged"); });
  runtime.wait_idle();
  EXPECT_EQ(done, 10);

  // The latch holds shutdown back until the loop body is running; `stopped` can then turn true
  // only through the stop token, as the sleep has no reachable deadline.
  std::latch started(1);
  std::atomic<bool> stopped = false;
  runtime.spawn_loop("test-loop", [&](std::stop_token stop) {
    started.count_down();
    Clock::system().sleep_until(MonoTime::max(), stop);
    stopped = true;
  });
  started.wait();
  runtime.shutdown();
  // Holds only if shutdown waits for the loop to return after asking it to stop.
  EXPECT_TRUE(stopped);
  runtime.spawn([&] { ++done; });  // dropped after shutdown
  EXPECT_EQ(done, 10);
}

}  // namespace
}  // namespace halcyra
