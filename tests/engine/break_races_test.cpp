// Ticks, skips and pauses from three threads at once, right at the end of a phase, round after round.
// Every break must be counted once and recorded once, snapshots must reach the listener in the order the
// timer changed, and the last one must be the timer's state. The tsan preset runs this under
// ThreadSanitizer, which checks the locking itself.

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <optional>
#include <thread>

#include "engine/break_commands.h"
#include "engine/break_scheduler.h"
#include "engine_app_fixture.h"

namespace halcyra::testing {
namespace {

constexpr int kRounds = 100;

class BreakRacesTest : public EngineAppFixture<> {
 protected:
  BreakRacesTest() {
    edit_settings([](AppSettings& settings) { settings.break_discipline = BreakDiscipline::Relaxed; });
    // One-minute phases keep every phase edge a short walk away.
    BreakConfig config;
    config.work_minutes = 1;
    config.short_break_minutes = 1;
    config.long_break_minutes = 1;
    config.breaks_until_long = 2;
    config.posture_enabled = false;
    app->scheduler->update_config(config);
  }

  BreakScheduler& scheduler() { return *app->scheduler; }

  // Takes every published snapshot as the timer-event listener would, checking the order they came in
  // and counting the breaks that ran out (the listener records those as completed: a break at 0
  // seconds followed by work).
  void drain() {
    while (true) {
      auto received = receiver.try_recv();
      if (received.status == Received<TimerState>::Status::Empty) {
        return;
      }
      ASSERT_EQ(received.status, Received<TimerState>::Status::Value) << "the listener fell behind";
      const TimerState& snapshot = *received.value;
      if (snapshot.state == BreakState::PreBreakWarning || snapshot.state == BreakState::PostureReminder) {
        continue;
      }
      if (last) {
        // A break is counted once: the count never goes back and never moves by more than one.
        ASSERT_GE(snapshot.breaks_completed, last->breaks_completed);
        ASSERT_LE(snapshot.breaks_completed, last->breaks_completed + 1);
        // A break starts only where a work phase ran out, never over a work phase just begun.
        if (snapshot.is_break() && !last->is_break()) {
          ASSERT_EQ(last->state, BreakState::Working);
          ASSERT_LE(last->remaining_seconds, 1u);
        }
        if (last->is_break() && last->remaining_seconds == 0 && snapshot.state == BreakState::Working) {
          ++completed;
        }
      }
      last = snapshot;
    }
  }

  std::optional<TimerState> last;
  std::uint32_t completed = 0;
};

TEST_F(BreakRacesTest, ConcurrentTicksSkipsAndPausesCountAndRecordEachBreakOnce) {
  scheduler().start_working_internal(PostureCount::Reset);
  for (int round = 0; round < kRounds; ++round) {
    // Walk to the last second of the running phase, one tick at a time.
    for (int step = 0; step < 120 && scheduler().get_state().remaining_seconds > 1; ++step) {
      scheduler().tick(clock.local_now());
      if (step % 30 == 0) {
        ASSERT_NO_FATAL_FAILURE(drain());
      }
    }
    std::latch start(3);
    {
      std::jthread ticker([&] {
        start.arrive_and_wait();
        scheduler().tick(clock.local_now());
        scheduler().tick(clock.local_now());
      });
      std::jthread skipper([&] {
        start.arrive_and_wait();
        if (round % 2 == 0) {
          (void)skip_break_internal(*app, *host);
        }
      });
      std::jthread pauser([&] {
        start.arrive_and_wait();
        scheduler().pause_with_reason(PauseReason::Manual);
        scheduler().resume();
      });
    }
    ASSERT_NO_FATAL_FAILURE(drain());
    ASSERT_TRUE(last.has_value());
    ASSERT_EQ(*last, scheduler().get_state()) << "round " << round;
    logs.clear();
    host->clear();
  }

  // Every counted break is either one that ran out or one the skip command recorded as skipped.
  const auto skipped = static_cast<std::uint32_t>(app->statistics->get_statistics().breaks.history.size());
  EXPECT_EQ(completed + skipped, scheduler().get_state().breaks_completed);
  // Most rounds end a phase or skip a break: the rounds did cross the edges they were meant to.
  EXPECT_GT(completed, static_cast<std::uint32_t>(kRounds / 10));
  EXPECT_GT(skipped, static_cast<std::uint32_t>(kRounds / 10));
}

}  // namespace
}  // namespace halcyra::testing
