// Ticks, skips and pauses from three threads at once, right at the end of a phase, round after round.
// Every break must be counted and recorded exactly once, snapshots must reach the listener in the order
// the timer changed, and the last one must be the timer's state. The tsan preset runs this under
// ThreadSanitizer, which checks the locking itself.

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/timer_event_listener.h"
#include "app_fakes.h"
#include "core/log.h"
#include "engine/app_state.h"
#include "engine/break_commands.h"
#include "engine/break_scheduler.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

constexpr int kRounds = 100;

class BreakRacesTest : public ::testing::Test {
 protected:
  BreakRacesTest() {
    auto settings = SettingsManager::create(dir.path());
    EXPECT_TRUE(settings.has_value());
    AppSettings relaxed = settings->get_settings();
    relaxed.break_discipline = BreakDiscipline::Relaxed;
    EXPECT_TRUE(settings->update_settings(relaxed).has_value());
    app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings));
    auto store = StatisticsManager::create(dir.path(), clock);
    EXPECT_TRUE(store.has_value());
    app->statistics = *store;
    // One-minute phases keep every phase edge a short walk away.
    BreakConfig config;
    config.work_minutes = 1;
    config.short_break_minutes = 1;
    config.long_break_minutes = 1;
    config.breaks_until_long = 2;
    config.posture_enabled = false;
    auto created = BreakScheduler::create(config, WorkingHoursConfig{}, host, &milestones);
    app->scheduler = created.scheduler;
    receiver = std::move(created.receiver);
    managed.manage(app);
    listener = std::make_unique<TimerEventListener>(managed, app->statistics, host, clock);
  }

  BreakScheduler& scheduler() { return *app->scheduler; }

  // Hands every published snapshot to the listener, checking the order they came in.
  void drain() {
    while (true) {
      auto received = receiver.try_recv();
      if (received.status == Received<TimerState>::Status::Empty) {
        return;
      }
      ASSERT_EQ(received.status, Received<TimerState>::Status::Value) << "the listener fell behind";
      const TimerState& snapshot = *received.value;
      listener->handle(snapshot);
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
      }
      last = snapshot;
    }
  }

  log::Capture logs;
  TempDir dir;
  FakeClock clock;
  std::shared_ptr<app_fakes::RecordingTimerHost> host = std::make_shared<app_fakes::RecordingTimerHost>();
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  MilestoneFlags milestones;
  ManagedState managed;
  BreakScheduler::Receiver receiver;
  std::unique_ptr<TimerEventListener> listener;
  std::optional<TimerState> last;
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

  const TimerState final_state = scheduler().get_state();
  const UserStatistics stats = app->statistics->get_statistics();
  EXPECT_EQ(stats.breaks.history.size(), final_state.breaks_completed);
  // Most rounds end a phase or skip a break: the rounds did cross the edges they were meant to.
  EXPECT_GT(final_state.breaks_completed, static_cast<std::uint32_t>(kRounds / 4));
}

}  // namespace
}  // namespace halcyra
