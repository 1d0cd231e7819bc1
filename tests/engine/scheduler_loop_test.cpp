/*
 * Checks what the scheduler does on each one-second tick: the countdown, the change between work
 * and breaks, posture reminders, pre-break warnings and pauses outside working hours. Nearly all
 * tests call the tick themselves with a chosen local time, so hours of work pass without waiting;
 * the last one runs the real loop on a fake clock. The fixture gathers the published states after
 * every tick, and forget() drops what the setup produced, so the expected lists hold both the
 * content and the order of what followed.
 */
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/task_runtime.h"
#include "scheduler_fixture.h"

namespace halcyra::testing {
namespace {

using SchedulerLoopTest = SchedulerTest;
using enum BreakState;

// Removes the two extras that disturb simple arithmetic: a posture reminder uses up a tick without
// counting down, and a warning publishes an additional state. With this configuration one running
// tick is one second of the phase.
BreakConfig quiet_config() {
  BreakConfig config;
  config.posture_enabled = false;
  config.pre_break_notification_enabled = false;
  return config;
}

// The default hours come switched off, so they have to be enabled before the loop acts on them.
WorkingHoursConfig nine_to_six() {
  WorkingHoursConfig hours = default_working_hours();
  hours.enabled = true;
  return hours;
}

std::vector<BreakState> states_of(const std::vector<TimerState>& published) {
  std::vector<BreakState> out;
  for (const auto& state : published) {
    out.push_back(state.state);
  }
  return out;
}

// Runs ten phases in a row from a single start. The completed count rises when a break ends, not
// when it begins, so the long break starts with 3 completed and the following work phase shows 4.
TEST_F(SchedulerLoopTest, FullCycleWithTheLongBreakAfterFour) {
  scheduler->start_working_internal(PostureCount::Reset);
  forget();
  struct Phase {
    BreakState state;
    std::uint32_t breaks_completed;
    int ticks;
  };
  // Each 25-minute work phase takes 1502 ticks: 1500 of countdown and the two posture reminders (after 600
  // and 1200 seconds), each of which takes a tick of its own.
  const Phase phases[] = {
      {Working, 0, 1502}, {ShortBreak, 0, 300}, {Working, 1, 1502}, {ShortBreak, 1, 300},
      {Working, 2, 1502}, {ShortBreak, 2, 300}, {Working, 3, 1502}, {LongBreak, 3, 900},
      {Working, 4, 1502}, {ShortBreak, 4, 300},
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(fmt::format("{} after {} breaks", log_name(phase.state), phase.breaks_completed));
    TimerState at_start = state();
    EXPECT_EQ(at_start.state, phase.state);
    EXPECT_EQ(at_start.breaks_completed, phase.breaks_completed);
    // This also gathers every state published during the phase, which the next lines then take
    // out. The pre-break warning adds no tick, otherwise the work phases would last 1503.
    EXPECT_EQ(ticks_until_next_phase(), phase.ticks);
    auto seen = states_of(published());
    auto count = [&](BreakState s) { return std::count(seen.begin(), seen.end(), s); };
    EXPECT_EQ(count(PostureReminder), phase.state == Working ? 2 : 0);
    EXPECT_EQ(count(PreBreakWarning), phase.state == Working ? 1 : 0);
  }
}

// The two ends differ in what is published. Work running out publishes the new break straight
// away, while a break running out first publishes its own zero and then the new work phase.
TEST_F(SchedulerLoopTest, EndOfWorkAndEndOfBreakPublishAndReport) {
  make(quiet_config());
  scheduler->start_working_internal(PostureCount::Reset);
  // Leaves 2 of the 1500 seconds, so that the next two ticks are the last ordinary one and the one
  // that ends the phase.
  tick(1498);
  forget();
  tick(2);
  // The finished work phase's last copy is not published; the break is.
  EXPECT_EQ(published(), (std::vector{timer(Working, 1, 1500), timer(ShortBreak, 300, 300)}));
  ASSERT_EQ(events->names(), (std::vector<std::string>{"work_session_completed", "break_start"}));
  EXPECT_EQ(events->events()[0].properties,
            (nlohmann::json{{"duration_seconds", 1500}, {"was_long_break_next", false}}));

  tick(299);
  forget();
  tick();
  EXPECT_EQ(published(), (std::vector{timer(ShortBreak, 0, 300), timer(Working, 1500, 1500, 1)}));
  // No first_pomodoro_started here, unlike in the next test, because this is not the first work
  // phase: one was already started above.
  ASSERT_EQ(events->names(), (std::vector<std::string>{"break_completed", "first_pomodoro_completed"}));
  EXPECT_EQ(events->events()[0].properties,
            (nlohmann::json{{"break_type", "short"}, {"duration_seconds", 300}}));
  EXPECT_EQ(events->events()[1].properties, (nlohmann::json{{"was_long_break", false}}));

  // The milestone is reported once per process.
  tick(1500 + 300);
  EXPECT_EQ(state(), timer(Working, 1500, 1500, 2));
  auto names = events->names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "first_pomodoro_completed"), 1);
}

// Published states and usage events travel by separate ways, so their relative order is not
// visible afterwards. The test therefore empties the channel each time an event is about to be
// recorded and writes both into one journal.
TEST_F(SchedulerLoopTest, TheFirstCompletedBreakIsReportedBeforeTheNewWorkIsPublished) {
  scheduler->start_break(BreakKind::Long);
  tick(899);
  forget();
  std::vector<std::string> journal;
  // Set after forget(), so the journal begins with the tick under test. States drained here were
  // published before the event that is named after them.
  events->before_each = [&](std::string_view name) {
    for (const auto& published_state : drain(receiver)) {
      journal.push_back(
          fmt::format("{} {}", log_name(published_state.state), published_state.remaining_seconds));
    }
    journal.push_back(std::string(name));
  };
  tick();
  EXPECT_EQ(journal, (std::vector<std::string>{"LongBreak 0", "break_completed", "first_pomodoro_completed",
                                               "Working 1500", "first_pomodoro_started"}));
  EXPECT_EQ(events->events()[1].properties, (nlohmann::json{{"was_long_break", true}}));
}

// The 700 ticks are more than the 600-second posture interval, so a posture countdown that kept
// running during the pause would show up as a reminder.
TEST_F(SchedulerLoopTest, PausedOrIdleTimersPublishNothing) {
  tick(5);
  EXPECT_TRUE(published().empty());
  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->pause_with_reason(PauseReason::IdleAuto);
  forget();
  tick(700);
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(state().remaining_seconds, 1500u);
  EXPECT_EQ(scheduler->get_posture_remaining(), 600u);
}

// The 600th tick is spent on the reminder: work stays at 901 and the posture countdown starts
// again at 600. The marker is a published state only, and the work state follows it at once so
// that listeners return to the real phase.
TEST_F(SchedulerLoopTest, PostureRemindersTakeATickAndPublishAMarkerThenTheState) {
  scheduler->start_working_internal(PostureCount::Reset);
  tick(599);
  forget();
  tick();
  EXPECT_EQ(published(), (std::vector{timer(PostureReminder, 0, 0), timer(Working, 901, 1500)}));
  EXPECT_EQ(scheduler->get_posture_remaining(), 600u);
  tick();
  EXPECT_EQ(published(), std::vector{timer(Working, 900, 1500)});
}

// The two skips bring the completed count to 2, which makes it visible that the marker takes over
// the count while its remaining and total seconds are zero.
TEST_F(SchedulerLoopTest, PostureMarkerCarriesTheCountButNeverThePhaseSeconds) {
  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->skip(SkipSource::Unknown);
  scheduler->skip(SkipSource::Unknown);
  tick(599);
  forget();
  tick();
  EXPECT_EQ(published().front(), timer(PostureReminder, 0, 0, 2));
}

// Posture reminders stay enabled here, so the zero interval alone must suppress them and not cause
// one on every tick. Exactly 1500 ticks shows that no tick was lost to a reminder.
TEST_F(SchedulerLoopTest, PostureIntervalOfZeroGivesNoReminders) {
  BreakConfig config;
  config.posture_minutes = 0;
  config.pre_break_notification_enabled = false;
  make(config);
  scheduler->start_working_internal(PostureCount::Reset);
  forget();
  EXPECT_EQ(ticks_until_next_phase(), 1500);
  for (const auto& seen : published()) {
    EXPECT_NE(seen.state, PostureReminder);
  }
}

// After 1475 ticks 25 seconds are left, which is the default threshold. The next tick announces
// the warning with 25 and then counts down to 24 in the same tick.
TEST_F(SchedulerLoopTest, PreBreakWarningComesOnceAtTheThresholdBeforeTheCountdown) {
  BreakConfig config;
  config.posture_enabled = false;
  make(config);
  scheduler->start_working_internal(PostureCount::Reset);
  tick(1475);
  forget();
  tick();
  EXPECT_EQ(published(), (std::vector{timer(PreBreakWarning, 25, 1500), timer(Working, 24, 1500)}));
  auto logged = logs.find("Pre-break warning threshold reached");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("threshold_seconds")->text, "25");

  // Postponing inside the warning window brings no second warning for this work phase.
  ASSERT_TRUE(scheduler->postpone_current_work(60));
  // Postponing by 60 turns the remaining 24 seconds into 84, so 83 ticks leave 1. The countdown
  // passes 25 a second time on the way, which is where a repeated warning would appear.
  tick(83);
  auto after_postpone = states_of(published());
  EXPECT_EQ(std::count(after_postpone.begin(), after_postpone.end(), PreBreakWarning), 0);
  EXPECT_EQ(state().remaining_seconds, 1u);
  tick();
  EXPECT_EQ(state().state, ShortBreak);

  // Snoozing the break into work arms the warning again.
  ASSERT_TRUE(scheduler->snooze_current_break(30));
  forget();
  // From 30 seconds, five ticks publish 29 down to 25. The sixth publishes the warning and then
  // 24, which makes seven states with the warning at index 5.
  tick(6);
  auto seen = published();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[5], timer(PreBreakWarning, 25, 30));
}

// The warning lead of 600 seconds is longer than the 300 seconds of work, so the phase begins
// inside the warning window. The warning shows the 300 seconds actually left.
TEST_F(SchedulerLoopTest, PreBreakWarningCarriesPauseFlagAndReasonAndCanComeAtTheFirstTick) {
  BreakConfig config = quiet_config();
  config.pre_break_notification_enabled = true;
  config.pre_break_warning_seconds = 600;
  config.work_minutes = 5;
  make(config);
  scheduler->start_break(BreakKind::Short);
  scheduler->pause_with_reason(PauseReason::Manual);
  ASSERT_TRUE(scheduler->snooze_current_break(300));  // running work that keeps the old reason
  forget();
  tick();
  EXPECT_EQ(published(), (std::vector{timer(PreBreakWarning, 300, 300, 0, false, PauseReason::Manual),
                                      timer(Working, 299, 300, 0, false, PauseReason::Manual)}));
}

TEST_F(SchedulerLoopTest, NoWarningWhenThePreBreakNotificationIsOff) {
  make(quiet_config());
  scheduler->start_working_internal(PostureCount::Reset);
  // The number of ticks does not matter here; the call just runs the whole work phase and gathers
  // its states.
  ticks_until_next_phase();
  auto seen = states_of(published());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), PreBreakWarning), 0);
}

// Zero remaining seconds must end the phase and not wrap below zero. The publishing rule stays the
// same as for normal lengths: the finished work is not shown, the finished break is.
TEST_F(SchedulerLoopTest, ZeroLengthPhasesEndAtTheirFirstRunningTick) {
  BreakConfig config = quiet_config();
  config.work_minutes = 0;
  config.short_break_minutes = 0;
  make(config);
  scheduler->start_working_internal(PostureCount::Reset);
  forget();
  tick();
  EXPECT_EQ(published(), std::vector{timer(ShortBreak, 0, 0)});
  tick();
  EXPECT_EQ(published(), (std::vector{timer(ShortBreak, 0, 0), timer(Working, 0, 0, 1)}));
}

// This state has no countdown and does not end by ticking, so each running tick publishes it
// unchanged. A pause silences it like any other state.
TEST_F(SchedulerLoopTest, DailyLimitStateIsRepublishedEveryRunningTick) {
  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->trigger_daily_limit_reached();
  forget();
  tick(3);
  EXPECT_EQ(published(), std::vector(3, timer(DailyLimitReached, 0, 0)));
  scheduler->pause_with_reason(PauseReason::IdleAuto);
  forget();
  tick(3);
  EXPECT_TRUE(published().empty());
}

// Going out of hours pauses before the countdown, so the 1490 seconds reached at 17:59 are kept
// overnight. The change is published and reported once, and the further ticks at 23:00 are silent.
// Coming back publishes the resumed 1490 first and then 1489.
TEST_F(SchedulerLoopTest, WorkingHoursPauseAndResumeWhatTheLoopPaused) {
  make(quiet_config(), nine_to_six());
  scheduler->start_working_internal(PostureCount::Reset);
  tick(10, local_time(17, 59));
  forget();

  tick(1, local_time(18, 0));
  EXPECT_EQ(published(), std::vector{timer(Working, 1490, 1500, 0, true)});
  EXPECT_EQ(events->names(), std::vector<std::string>{"working_hours_exited"});
  EXPECT_EQ(events->events()[0].properties, nlohmann::json::object());
  tick(5, local_time(23, 0));
  EXPECT_TRUE(published().empty());

  // Tuesday 09:00: resumed, and the same tick counts down.
  events->clear();
  tick(1, local_time(9, 0, 1));
  EXPECT_EQ(published(), (std::vector{timer(Working, 1490, 1500), timer(Working, 1489, 1500)}));
  EXPECT_EQ(events->names(), std::vector<std::string>{"working_hours_entered"});
  EXPECT_EQ(logs.find("Back within working hours - auto-resuming scheduler").size(), 1u);
}

// A pause for working hours is visible in the flag alone and adds no reason of its own. An older
// reason left over from before the snooze therefore survives both the pause and the resume.
TEST_F(SchedulerLoopTest, WorkingHoursLeaveTheReasonAlone) {
  make(quiet_config(), nine_to_six());
  scheduler->start_break(BreakKind::Short);
  scheduler->pause_with_reason(PauseReason::BreakActivity);
  ASSERT_TRUE(scheduler->snooze_current_break(100));  // running, old reason kept
  forget();
  tick(1, local_time(20, 0));
  EXPECT_EQ(published(), std::vector{timer(Working, 100, 100, 0, true, PauseReason::BreakActivity)});
  tick(1, local_time(10, 0));
  EXPECT_EQ(published(), (std::vector{timer(Working, 100, 100, 0, false, PauseReason::BreakActivity),
                                      timer(Working, 99, 100, 0, false, PauseReason::BreakActivity)}));
}

// The loop checks the hours on each tick, so a manual resume at 19:00 lasts until the next one.
// That tick pauses before counting, leaving 1500, and reports the exit once more.
TEST_F(SchedulerLoopTest, ResumingByHandOutsideWorkingHoursIsPausedAgain) {
  make(quiet_config(), nine_to_six());
  scheduler->start_working_internal(PostureCount::Reset);
  tick(1, local_time(19, 0));
  scheduler->resume();
  forget();
  tick(1, local_time(19, 1));
  EXPECT_EQ(published(), std::vector{timer(Working, 1500, 1500, 0, true)});
  EXPECT_EQ(events->names(), std::vector<std::string>{"working_hours_exited"});
}

// The loop resumes only a pause that it made itself. Since the timer was already paused at 18:30,
// it neither took over that pause nor reported an exit, and so there is nothing to resume on
// Tuesday morning.
TEST_F(SchedulerLoopTest, AManualPauseOutlastsTheWorkingHours) {
  make(quiet_config(), nine_to_six());
  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->pause_with_reason(PauseReason::Manual);
  forget();
  tick(1, local_time(18, 30));
  tick(1, local_time(9, 0, 1));
  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(events->events().empty());
  EXPECT_EQ(state(), timer(Working, 1500, 1500, 0, true, PauseReason::Manual));
}

// At 07:01 the old hours would still keep the timer paused. Once they are disabled the loop lifts
// its own pause and counts in the same tick, but no working_hours_entered is tracked, because the
// hours were not actually entered.
TEST_F(SchedulerLoopTest, SwitchingWorkingHoursOffResumesWithoutAnEvent) {
  make(quiet_config(), nine_to_six());
  scheduler->start_working_internal(PostureCount::Reset);
  tick(1, local_time(7, 0));
  forget();
  scheduler->update_working_hours(default_working_hours());
  tick(1, local_time(7, 1));
  EXPECT_EQ(published(), (std::vector{timer(Working, 1500, 1500), timer(Working, 1499, 1500)}));
  EXPECT_TRUE(events->events().empty());
  EXPECT_EQ(logs.find("Working hours disabled - clearing auto-pause").size(), 1u);
}

// Outside the hours an idle timer has nothing to pause, so there must be neither a paused idle
// state nor an exit event.
TEST_F(SchedulerLoopTest, WorkingHoursNeverPauseAnIdleTimer) {
  make(quiet_config(), nine_to_six());
  tick(3, local_time(22, 0));
  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(events->events().empty());
}

// Here the ticks come from a task on another thread, and the blocking recv() calls keep the test
// in step with it.
TEST_F(SchedulerLoopTest, TheLoopTicksOnceASecondOnItsClockAndCatchesUpLateTicks) {
  FakeClock clock;
  TaskRuntime tasks(1);
  scheduler->start_working_internal(PostureCount::Reset);
  forget();
  start_scheduler_loop(tasks, scheduler, clock);
  // The first tick comes at once.
  auto first = receiver.recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first.value->remaining_seconds, 1499u);

  // The loop has to be asleep on the fake clock before time moves, so that the three seconds count
  // from its first tick. They then yield three separate ticks, 1498 to 1496, and not one tick for
  // the whole gap.
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  clock.advance(std::chrono::seconds(3));
  for (std::uint32_t expected : {1498u, 1497u, 1496u}) {
    auto next = receiver.recv();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next.value->remaining_seconds, expected);
  }
  // When the loop sleeps again it has finished catching up, so reading the state now would reveal
  // a surplus fourth tick.
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(state().remaining_seconds, 1496u);
  // Stops the loop while the clock it sleeps on still exists. The clock is also declared before
  // the runtime, so it is destroyed after it.
  tasks.shutdown();
}

}  // namespace
}  // namespace halcyra::testing
