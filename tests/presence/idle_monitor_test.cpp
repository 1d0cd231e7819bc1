/*
 * Tests how idle times found by polling pause, resume, reset and hold the break timer. Most tests
 * set an idle time on a fake detector, run one poll by hand and compare the scheduler's state, the
 * monitor's remembered state and the log. No time passes in these polls and the timer moves only
 * when ticked, so remaining seconds stay put unless the monitor changes the phase. The monitor's
 * memory of what it has already done during an absence or a break matters as much as the current
 * idle time. The final tests cover the background task and a failed creation.
 */
#include "presence/idle_monitor.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/log.h"
#include "core/task_runtime.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "presence_fakes.h"
#include "settings/app_settings.h"
#include "support/platform_fakes.h"

namespace halcyra::testing {
namespace {

using namespace std::chrono_literals;
using enum BreakState;
using TimerSetup = std::function<void(BreakScheduler&)>;

// A work phase of one minute without posture reminders, so that a test can tick into the pre-break
// warning quickly.
BreakConfig one_minute_work(bool pre_break_notification = true) {
  // The phase starts at 60 s, so reaching 25 s left takes 35 one-second ticks. The default phase
  // of 1500 s would need 1475, far beyond the limit of 100 in work_with_seconds_left.
  BreakConfig config;
  config.work_minutes = 1;
  config.posture_enabled = false;
  config.pre_break_notification_enabled = pre_break_notification;
  return config;
}

void start_work(BreakScheduler& scheduler) {
  scheduler.start_working_internal(PostureCount::Reset);
}

// Returns a setup that ticks a fresh work phase down to exactly `left` seconds. `left` is captured
// by value because the setup runs after this function has returned. The guard ends the loop after
// 100 ticks, so a timer that does not count down fails the check below instead of hanging the
// test.
TimerSetup work_with_seconds_left(std::uint32_t left) {
  return [left](BreakScheduler& scheduler) {
    start_work(scheduler);
    for (int guard = 0; scheduler.get_state().remaining_seconds > left && guard < 100; ++guard) {
      scheduler.tick(local_time(10, 0));
    }
    ASSERT_EQ(scheduler.get_state().remaining_seconds, left);
  };
}

// The constructor builds a default set of scheduler, detector and monitor, and a test may call
// make() again for another one. Logs, events and milestones are shared by all sets of a test, so
// log counts add up until logs.clear(). The milestones are declared before the scheduler that is
// given a pointer to them, and so are destroyed after the fixture's hold on it.
class IdleMonitorTest : public ::testing::Test {
 protected:
  IdleMonitorTest() { make(); }

  // The detector's address is taken before the monitor receives ownership. A repeated call
  // destroys the previous monitor, so pointers to the earlier detector must not be kept.
  void make(IdleConfig config = {}, BreakConfig timer = BreakConfig{}) {
    auto created = BreakScheduler::create(timer, WorkingHoursConfig{}, events, &milestones);
    scheduler = created.scheduler;
    receiver = std::move(created.receiver);
    auto fake = std::make_unique<FakeIdleDetector>();
    detector = fake.get();
    monitor = std::make_unique<IdleMonitor>(scheduler, std::move(fake), config);
  }

  // One poll that finds the user idle for `idle`.
  void poll(std::chrono::nanoseconds idle) {
    // A failed ASSERT leaves only this helper; the calling test goes on with the state it has.
    detector->set(idle);
    auto polled = monitor->poll_once();
    ASSERT_TRUE(polled) << polled.error();
  }

  TimerState timer_state() const { return scheduler->get_state(); }

  std::size_t logged(std::string_view message) const { return logs.find(message).size(); }

  log::Capture logs;
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  MilestoneFlags milestones;
  std::shared_ptr<BreakScheduler> scheduler;
  BreakScheduler::Receiver receiver;
  std::unique_ptr<IdleMonitor> monitor;
  FakeIdleDetector* detector = nullptr;  // owned by `monitor`
};

// The changed values all differ from the defaults, so a setting that is not carried over shows up.
TEST_F(IdleMonitorTest, ConfigComesFromTheThreeIdleSettings) {
  AppSettings settings = AppSettings::defaults();
  EXPECT_EQ(idle_config_from(settings), (IdleConfig{30, 5, true}));
  settings.idle_pause_after_seconds = 45;
  settings.idle_reset_after_minutes = 12;
  settings.pause_breaks_on_activity = false;
  EXPECT_EQ(idle_config_from(settings), (IdleConfig{45, 12, false}));
}

TEST_F(IdleMonitorTest, IdlePauseAppliesOnlyToARunningWorkPhaseOutsideThePreBreakWarning) {
  struct Case {
    const char* name;
    TimerSetup setup;
    std::chrono::nanoseconds idle;
    bool pre_break_notification;
    bool pauses;  // with "idleAuto"; otherwise the timer stays exactly as it was
  };
  // The pause needs 30 whole seconds, rounded down: 29.9 s counts as 29. The warning covers the
  // last 25 s, so 25 s left is already protected and 26 s is not. A snooze of 0 s leaves a work
  // phase with nothing remaining, which must not be mistaken for the warning and still pauses.
  const Case cases[] = {
      {"29 s idle is still activity", start_work, 29s, true, false},
      {"29.9 s counts as 29 whole seconds", start_work, 29900ms, true, false},
      {"30 s pauses a running work phase", start_work, 30s, true, true},
      {"20 s left inside a 25 s warning", work_with_seconds_left(20), 30s, true, false},
      {"25 s left, the warning's first second", work_with_seconds_left(25), 30s, true, false},
      {"1 s left inside the warning", work_with_seconds_left(1), 30s, true, false},
      {"a work phase of 0 s, snoozed from a break",
       [](BreakScheduler& s) {
         s.start_break(BreakKind::Short);
         ASSERT_TRUE(s.snooze_current_break(0));
       },
       30s, true, true},
      {"20 s left with the warning off", work_with_seconds_left(20), 30s, false, true},
      {"26 s left, before the warning", work_with_seconds_left(26), 30s, true, true},
      {"a running break", [](BreakScheduler& s) { s.start_break(BreakKind::Short); }, 30s, true, false},
      {"an idle timer", [](BreakScheduler&) {}, 30s, true, false},
      {"a work phase paused by hand",
       [](BreakScheduler& s) {
         start_work(s);
         s.pause_with_reason(PauseReason::Manual);
       },
       30s, true, false},
      {"the daily limit",
       [](BreakScheduler& s) {
         start_work(s);
         s.trigger_daily_limit_reached();
       },
       30s, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(IdleConfig{}, one_minute_work(c.pre_break_notification));
    c.setup(*scheduler);
    TimerState before = timer_state();
    poll(c.idle);
    // Only the two pause fields may differ from the state before the poll, so a lost second or a
    // changed phase fails as well.
    TimerState expected = before;
    if (c.pauses) {
      expected.is_paused = true;
      expected.pause_reason = PauseReason::IdleAuto;
    }
    EXPECT_EQ(timer_state(), expected);
    EXPECT_EQ(logged("Idle pause threshold reached; pausing timer"), c.pauses ? 1u : 0u);
    logs.clear();
  }
}

// A threshold of 0 acts as 1 s or 1 min. Taken literally, an idle time of 0 s would already reach
// it, and a user who is typing would be paused or reset.
TEST_F(IdleMonitorTest, ZeroThresholdsCountAsTheSmallestOnes) {
  struct Case {
    const char* name;
    IdleConfig config;
    std::chrono::nanoseconds idle;
    TimerState expected;
  };
  const Case cases[] = {
      {"pause after 0 s: no idle time is activity", {0, 5, true}, 0s, timer(Working, 1500, 1500)},
      {"pause after 0 s: 1 s pauses",
       {0, 5, true},
       1s,
       timer(Working, 1500, 1500, 0, true, PauseReason::IdleAuto)},
      {"reset after 0 min: 59 s only pauses",
       {30, 0, true},
       59s,
       timer(Working, 1500, 1500, 0, true, PauseReason::IdleAuto)},
      {"reset after 0 min: 60 s resets", {30, 0, true}, 60s, timer(Idle, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.config);
    start_work(*scheduler);
    poll(c.idle);
    EXPECT_EQ(timer_state(), c.expected);
  }
}

// Resuming takes both the monitor's own memory of a pause and a timer still paused for idleness.
// Checking just one of them would undo a pause the user made by hand.
TEST_F(IdleMonitorTest, TheUsersReturnResumesOnlyWhatTheMonitorPaused) {
  start_work(*scheduler);
  poll(30s);
  EXPECT_FALSE(monitor->is_active_for_stats());
  poll(45s);  // still away: nothing new
  EXPECT_EQ(logged("Idle pause threshold reached; pausing timer"), 1u);
  poll(0s);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  EXPECT_TRUE(monitor->is_active_for_stats());
  EXPECT_EQ(logged("User activity detected; resuming auto-paused timer"), 1u);

  // Paused by hand: the user's return leaves it paused.
  scheduler->pause_with_reason(PauseReason::Manual);
  // An absence past the threshold must not turn the manual pause into an idle one, or the next
  // poll would lift it.
  poll(40s);
  poll(0s);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500, 0, true, PauseReason::Manual));

  // Paused for idleness, then by hand before the monitor saw the user back: the hand wins.
  scheduler->resume();
  poll(30s);
  scheduler->pause_with_reason(PauseReason::Manual);
  poll(0s);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500, 0, true, PauseReason::Manual));
  // The memory is dropped although nothing was resumed, so a later return has no old pause to act
  // on.
  EXPECT_FALSE(monitor->state().auto_paused);
}

// Once the monitor has paused or reset the timer, it leaves a choice made during the same absence
// alone. Its memory of both steps lasts until a poll finds the user back.
TEST_F(IdleMonitorTest, PausesAndResetsOncePerAbsence) {
  start_work(*scheduler);
  poll(30s);
  // Someone resumes the timer while the user is still away: the monitor does not pause it again.
  scheduler->resume();
  poll(40s);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));

  // 300 s is the default reset threshold of 5 minutes. The reset applies although the earlier
  // pause was lifted by hand.
  poll(300s);
  EXPECT_EQ(timer_state(), timer(Idle, 0, 0));
  // Started again during the same absence: not reset a second time.
  start_work(*scheduler);
  poll(400s);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  EXPECT_EQ(logged("Idle reset threshold reached; stopping timer"), 1u);
}

// The reset works from other phases than running work too, even from a stopped timer or the daily
// limit, and the return then starts a work phase in all of these cases.
TEST_F(IdleMonitorTest, ALongAbsenceResetsTheCycleAndTheReturnStartsAFreshWorkPhase) {
  struct Case {
    const char* name;
    TimerSetup setup;
  };
  const Case cases[] = {
      {"a running work phase after two breaks",
       [](BreakScheduler& s) {
         start_work(s);
         s.skip(SkipSource::Unknown);
         s.skip(SkipSource::Unknown);
       }},
      {"a stopped timer", [](BreakScheduler& s) { s.stop(); }},
      {"the daily limit",
       [](BreakScheduler& s) {
         start_work(s);
         s.trigger_daily_limit_reached();
       }},
      {"a long break paused by hand",
       [](BreakScheduler& s) {
         s.start_break(BreakKind::Long);
         s.pause_with_reason(PauseReason::Manual);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    c.setup(*scheduler);
    // The three polls walk through presence, the pause threshold of 30 s and the reset threshold
    // of 5 x 60 = 300 s, as a real absence would.
    poll(10s);
    poll(30s);
    poll(300s);
    EXPECT_EQ(timer_state(), timer(Idle, 0, 0));
    // The reset also clears the memory of an idle pause. Otherwise the return would have both a
    // pause to lift and a new phase to start.
    EXPECT_EQ(monitor->state(), (IdleState{.reset_applied = true, .user_idle = true}));
    poll(1s);
    EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
    EXPECT_EQ(monitor->state(), IdleState{});
    // Once back, further activity changes nothing.
    poll(0s);
    EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  }
  // The log is not cleared between the cases, so the total of four means one start per case and
  // none from the extra poll.
  EXPECT_EQ(logged("User activity detected after idle reset; starting new work session"), std::size(cases));
}

// The limit of 2 s is separate from the idle threshold of 30 s: at 1999 ms the break is held, at 2
// s it runs, and at 29 s it runs although the user still counts as present for a work phase.
TEST_F(IdleMonitorTest, ABreakIsHeldWhileTheUserWasActiveInTheLastTwoSeconds) {
  struct Case {
    std::chrono::nanoseconds idle;
    bool held;
  };
  const Case cases[] = {{0s, true}, {1s, true}, {1999ms, true}, {2s, false}, {2500ms, false}, {29s, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idle.count());
    make();
    scheduler->start_break(BreakKind::Short);
    poll(c.idle);
    EXPECT_EQ(timer_state(), c.held ? timer(ShortBreak, 300, 300, 0, true, PauseReason::BreakActivity)
                                    : timer(ShortBreak, 300, 300));
  }
}

TEST_F(IdleMonitorTest, AHeldBreakRunsAgainOnceTheUserStops) {
  scheduler->start_break(BreakKind::Long);
  poll(0s);
  poll(1s);  // still active: held once, not again
  EXPECT_EQ(timer_state(), timer(LongBreak, 900, 900, 0, true, PauseReason::BreakActivity));
  EXPECT_EQ(logged("User activity detected during break; pausing break timer"), 1u);
  poll(2s);
  EXPECT_EQ(timer_state(), timer(LongBreak, 900, 900));
  EXPECT_EQ(logged("No recent activity; resuming break timer"), 1u);
  // Active again later in the same break: held again.
  poll(0s);
  EXPECT_EQ(timer_state(), timer(LongBreak, 900, 900, 0, true, PauseReason::BreakActivity));
  // The user lets the held break run by hand while still typing: it is not held again.
  scheduler->resume();
  // The idle time of 0 s meets the condition for a hold again. The monitor has to remember that it
  // has already held this break, or the user could never run it while typing.
  poll(0s);
  EXPECT_EQ(timer_state(), timer(LongBreak, 900, 900));
}

TEST_F(IdleMonitorTest, ABreakPausedByHandIsNeverHeldNorResumed) {
  scheduler->start_break(BreakKind::Short);
  scheduler->pause_with_reason(PauseReason::Manual);
  // The idle times cross the limit of 2 s in both directions. At 5 s a held break would be
  // resumed, so the release must look at who paused the break and not just at whether it is
  // paused.
  for (auto idle : {0s, 1s, 5s, 0s}) {
    poll(idle);
    EXPECT_EQ(timer_state(), timer(ShortBreak, 300, 300, 0, true, PauseReason::Manual));
  }
  EXPECT_FALSE(monitor->state().break_activity_paused);
}

TEST_F(IdleMonitorTest, SwitchingBreakHoldingOffLetsAHeldBreakRun) {
  make(IdleConfig{.pause_breaks_on_activity = false});
  scheduler->start_break(BreakKind::Short);
  poll(0s);
  EXPECT_EQ(timer_state(), timer(ShortBreak, 300, 300));

  monitor->update_config(IdleConfig{.pause_breaks_on_activity = true});
  poll(0s);
  EXPECT_EQ(timer_state(), timer(ShortBreak, 300, 300, 0, true, PauseReason::BreakActivity));
  monitor->update_config(IdleConfig{.pause_breaks_on_activity = false});
  // The user is still active at 0 s, so the break can run again only because of the switch.
  // update_config itself does not touch the timer in this check; the poll does.
  poll(0s);
  EXPECT_EQ(timer_state(), timer(ShortBreak, 300, 300));
  EXPECT_EQ(logged("Break activity pausing disabled; resuming break timer"), 1u);
  auto updated = logs.find("Updated idle monitor configuration");
  ASSERT_EQ(updated.size(), 2u);
  // Fields left out of the new configuration take their defaults of 30 and 5, since an update
  // replaces the whole configuration instead of merging into the old one.
  EXPECT_EQ(updated[1].field("pause_after_seconds")->text, "30");
  EXPECT_EQ(updated[1].field("reset_after_minutes")->text, "5");
  EXPECT_EQ(updated[1].field("pause_breaks_on_activity")->text, "false");
}

TEST_F(IdleMonitorTest, AHoldIsForgottenWhenTheBreakEndsMeanwhile) {
  scheduler->start_break(BreakKind::Short);
  poll(0s);
  // Skipping moves the timer to a work phase while the monitor still remembers its hold. The next
  // poll must drop that memory without resuming, as there is no held break left.
  scheduler->skip(SkipSource::BreakFullscreen);
  poll(0s);
  EXPECT_FALSE(monitor->state().break_activity_paused);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500, 1));
  EXPECT_EQ(logged("No recent activity; resuming break timer"), 0u);
}

TEST_F(IdleMonitorTest, ANewThresholdTakesEffectAtTheNextPoll) {
  start_work(*scheduler);
  // Both polls sit one second below a new threshold: 59 s under 60 s, and 599 s under 10 x 60 =
  // 600 s, which pauses but does not reset. The defaults would have paused at the first and reset
  // at the second.
  monitor->update_config(IdleConfig{.pause_after_seconds = 60, .reset_after_minutes = 10});
  poll(59s);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  EXPECT_TRUE(monitor->is_active_for_stats());
  poll(599s);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500, 0, true, PauseReason::IdleAuto));
}

TEST_F(IdleMonitorTest, ADetectorErrorEndsThePollBeforeAnythingChanges) {
  start_work(*scheduler);
  poll(30s);
  // The timer runs while the monitor still remembers its pause. If an error were treated as an
  // idle time of 0 s, that memory would be cleared and the user reported as active, which the
  // checks below would catch.
  scheduler->resume();
  detector->set(std::unexpected(std::string("no idle time")));
  auto polled = monitor->poll_once();
  ASSERT_FALSE(polled);
  EXPECT_EQ(polled.error(), "no idle time");
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  EXPECT_FALSE(monitor->is_active_for_stats());  // the last successful poll's finding
  EXPECT_EQ(monitor->state(), (IdleState{.auto_paused = true, .user_idle = true}));
}

TEST_F(IdleMonitorTest, GameControllerInputKeepsTheUserPresent) {
  struct Case {
    const char* name;
    std::optional<std::chrono::nanoseconds> gamepad_idle;
    bool paused;
  };
  const Case cases[] = {
      {"a controller used a second ago", 1s, false},
      {"no controller input yet", std::nullopt, true},
      {"a controller left alone longer than the keyboard", 2h, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto display = std::make_unique<FakeSystemIdleTime>();
    display->set(std::chrono::milliseconds(1h));
    auto detector = std::make_unique<SystemIdleDetector>(std::move(display), [&c] { return c.gamepad_idle; });
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, events, &milestones);
    // The display reports one hour of idleness, and the default reset after 5 minutes would stop
    // the timer. With 120 minutes the hour can only pause it. The controller's 2 h loses to the
    // shorter hour, while its 1 s keeps the work phase running.
    IdleMonitor with_controller(created.scheduler, std::move(detector),
                                IdleConfig{.reset_after_minutes = 120});
    start_work(*created.scheduler);
    ASSERT_TRUE(with_controller.poll_once());
    EXPECT_EQ(created.scheduler->get_state().is_paused, c.paused);
  }
}

// The poll task, on a fake clock: a poll at once and then every 3 seconds, going on after a failure.
TEST_F(IdleMonitorTest, TheTaskPollsEveryThreeSecondsAndSurvivesFailures) {
  FakeClock clock;
  auto owned = std::make_unique<FakeIdleDetector>();
  FakeIdleDetector* fake = owned.get();
  fake->set(std::unexpected(std::string("display gone")));
  TaskRuntime tasks(1);
  // The factory moves the detector out of `owned`, so it can deliver it only once. `fake` still
  // points at that detector and stays usable while the monitor owns it.
  auto created = IdleMonitor::try_new(scheduler, IdleConfig{}, tasks, clock, [&] {
    return std::expected<std::unique_ptr<IdleDetector>, std::string>(std::move(owned));
  });
  ASSERT_TRUE(created) << created.error();
  // The poll runs on another thread. Waiting until the task sleeps on the fake clock makes sure
  // that the poll has finished before its calls and log records are read.
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(fake->calls(), 1);
  auto started = logs.find("Idle monitor task started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].field("poll_interval_secs")->text, "3");
  auto failed = logs.find("Idle monitor poll failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
  EXPECT_EQ(failed[0].field("error")->text, "display gone");

  // The timer and the detector are changed while the task sleeps, so no poll can see one change
  // without the other.
  start_work(*scheduler);
  fake->set(std::chrono::nanoseconds(40s));
  // One millisecond short of the interval must not wake the task. The next step completes the 3000
  // ms and brings the second poll.
  clock.advance(2999ms);
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(fake->calls(), 1);
  clock.advance(1ms);
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(fake->calls(), 2);
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500, 0, true, PauseReason::IdleAuto));
  // Stops the task while the monitor, the detector and the clock still exist. Locals are destroyed
  // in reverse order, so `created` would otherwise go before `tasks`.
  tasks.shutdown();
}

// A factory that fails gives no monitor and starts no task, so the system clock passed here is
// never waited on.
TEST_F(IdleMonitorTest, CreationPassesTheDetectorsErrorBack) {
  TaskRuntime tasks(1);
  auto created = IdleMonitor::try_new(scheduler, IdleConfig{}, tasks, Clock::system(), [] {
    return std::expected<std::unique_ptr<IdleDetector>, std::string>(
        std::unexpected("Cannot open the X display"));
  });
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Cannot open the X display");
  EXPECT_TRUE(logs.find("Idle monitor task started").empty());
}

}  // namespace
}  // namespace halcyra::testing
