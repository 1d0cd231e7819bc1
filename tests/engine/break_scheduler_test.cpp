/*
 * Drives a break scheduler through its commands and checks what each call leaves behind:
 * snapshots, events and log lines. A test brings the scheduler into a state, usually calls
 * forget(), which drops earlier snapshots and events but not log lines, and then makes the call it
 * is about. published() takes the waiting snapshots, so a second call sees only newer ones.
 * Expected snapshots read as state, remaining seconds, total seconds, breaks counted, paused and
 * pause reason.
 */
#include <limits>
#include <nlohmann/json.hpp>

#include "scheduler_fixture.h"

namespace halcyra::testing {
namespace {

using BreakSchedulerTest = SchedulerTest;
using enum BreakState;

// Shows that adding seconds and turning minutes into seconds both stop at the top of the 32-bit
// range instead of wrapping.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

TEST_F(BreakSchedulerTest, StartsIdleWithoutPublishing) {
  EXPECT_EQ(state(), TimerState{});
  EXPECT_TRUE(published().empty());
  auto created = logs.find("Initializing break scheduler");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].field("work_minutes")->text, "25");
  EXPECT_EQ(created[0].field("working_hours_enabled")->text, "false");
}

TEST_F(BreakSchedulerTest, StartingWorkPublishesAFullPhaseAndReportsTheFirstStartOnce) {
  // Pausing the idle timer first shows that starting work clears both the paused flag and the
  // reason, since the expected snapshots carry neither.
  scheduler->pause_with_reason(PauseReason::Manual);
  forget();
  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->start_working_internal(PostureCount::Keep);
  // The second start sends a snapshot although it equals the first. The event comes only once, and
  // the milestone flag stays set.
  EXPECT_EQ(published(), (std::vector{timer(Working, 1500, 1500), timer(Working, 1500, 1500)}));
  EXPECT_EQ(events->names(), std::vector<std::string>{"first_pomodoro_started"});
  EXPECT_EQ(events->events()[0].properties, nlohmann::json::object());
  EXPECT_TRUE(milestones.FIRST_WORK_STARTED.load());
}

TEST_F(BreakSchedulerTest, StartingABreakUsesItsLengthAndReportsIt) {
  scheduler->start_break(BreakKind::Long);
  EXPECT_EQ(published(), std::vector{timer(LongBreak, 900, 900)});
  ASSERT_EQ(events->events().size(), 1u);
  EXPECT_EQ(events->events()[0].name, "break_start");
  EXPECT_EQ(events->events()[0].properties,
            (nlohmann::json{{"break_type", "long"}, {"duration_seconds", 900}, {"breaks_completed", 0}}));
}

TEST_F(BreakSchedulerTest, PausingWithTheSameReasonTwiceChangesNothingTheSecondTime) {
  scheduler->start_working_internal(PostureCount::Reset);
  forget();
  scheduler->pause_with_reason(PauseReason::Manual);
  scheduler->pause_with_reason(PauseReason::Manual);
  scheduler->pause_with_reason(PauseReason::IdleAuto);
  // The reason is part of what counts as a change: the second call is dropped, while the third
  // replaces Manual with IdleAuto on a timer that is already paused.
  EXPECT_EQ(published(), (std::vector{timer(Working, 1500, 1500, 0, true, PauseReason::Manual),
                                      timer(Working, 1500, 1500, 0, true, PauseReason::IdleAuto)}));
  EXPECT_EQ(logs.find("Pausing timer").size(), 2u);
  EXPECT_EQ(logs.find("Pausing timer")[1].field("pause_reason")->text, "IdleAuto");
}

TEST_F(BreakSchedulerTest, PausingWorksInEveryStateEvenIdle) {
  scheduler->pause_with_reason(PauseReason::Manual);
  EXPECT_EQ(published(), std::vector{timer(Idle, 0, 0, 0, true, PauseReason::Manual)});
}

TEST_F(BreakSchedulerTest, ResumeClearsThePauseAndAnyLeftoverReason) {
  scheduler->start_working_internal(PostureCount::Reset);
  forget();
  scheduler->resume();  // running, no reason: nothing
  EXPECT_TRUE(published().empty());

  scheduler->pause_with_reason(PauseReason::Manual);
  scheduler->stop();  // not paused any more, but the reason stays
  forget();
  EXPECT_EQ(state(), timer(Idle, 0, 0, 0, false, PauseReason::Manual));
  // Resume still has something to do on a timer that is not paused, because a leftover reason must
  // go too.
  scheduler->resume();
  EXPECT_EQ(published(), std::vector{timer(Idle, 0, 0)});
  // Log lines survive forget(), so a count of one also proves that the first resume, which had
  // nothing to clear, did not log.
  EXPECT_EQ(logs.find("Resuming timer").size(), 1u);
}

TEST_F(BreakSchedulerTest, SkipInAStateWithNothingToSkipOnlyWarns) {
  // The unary plus turns each lambda into a plain function pointer; two lambdas have different
  // types and could not share one initializer list. Both setups run on the same scheduler, one
  // after the other.
  for (auto setup : {+[](BreakScheduler&) {},
                     +[](BreakScheduler& s) {
                       s.start_working_internal(PostureCount::Reset);
                       s.trigger_daily_limit_reached();
                     }}) {
    setup(*scheduler);
    forget();
    scheduler->skip(SkipSource::Shortcut);
    EXPECT_TRUE(published().empty());
    EXPECT_TRUE(events->events().empty());
  }
  auto warnings = logs.find("Skip requested but timer is not in a skippable state");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].field("state")->text, "Idle");
  EXPECT_EQ(warnings[1].field("state")->text, "DailyLimitReached");
}

TEST_F(BreakSchedulerTest, SkippingAPausedBreakCountsItAndStartsRunningWork) {
  scheduler->start_break(BreakKind::Short);
  tick(120);
  scheduler->pause_with_reason(PauseReason::BreakActivity);
  forget();
  scheduler->skip(SkipSource::BreakFullscreen);
  // The skipped break counts as completed, so the count goes from 0 to 1, and the pause does not
  // carry over into the new work phase.
  EXPECT_EQ(published(), std::vector{timer(Working, 1500, 1500, 1)});
  // No work had started before in this test, so the phase that follows the skip also reports the
  // first start, ahead of the break event.
  ASSERT_EQ(events->names(), (std::vector<std::string>{"first_pomodoro_started", "break_interrupted"}));
  // 120 of the break's 300 seconds gives 40.0 percent.
  EXPECT_EQ(events->events()[1].properties, (nlohmann::json{{"source", "break_fullscreen"},
                                                            {"break_type", "short"},
                                                            {"time_taken_seconds", 120},
                                                            {"planned_duration", 300},
                                                            {"completion_percentage", 40.0}}));
  EXPECT_EQ(logs.find("Skipping remaining break time")[0].field("break_type")->text, "ShortBreak");
  // A skipped running break starts the posture count afresh.
  EXPECT_EQ(scheduler->get_posture_remaining(), 600u);
}

TEST_F(BreakSchedulerTest, SkippingTheComingLongBreakCountsItAndRestartsWork) {
  scheduler->start_working_internal(PostureCount::Reset);
  // Skipping during work counts the coming break without running it. Three skips bring the count
  // to 3, so the next break is the fourth and therefore a long one.
  for (int i = 0; i < 3; ++i) {
    scheduler->skip(SkipSource::Unknown);
  }
  tick(100);  // 100 seconds worked, 100 counted towards the posture reminder
  forget();
  scheduler->skip(SkipSource::PreBreak);
  EXPECT_EQ(published(), std::vector{timer(Working, 1500, 1500, 4)});
  ASSERT_EQ(events->names(), (std::vector<std::string>{"work_session_abandoned", "upcoming_break_skipped"}));
  EXPECT_EQ(events->events()[0].properties, (nlohmann::json{{"time_worked_seconds", 100},
                                                            {"planned_duration", 1500},
                                                            {"completion_percentage", 6.666667},
                                                            {"abandon_reason", "skipped"}}));
  // Comparing the printed text pins the digits too: 100 of 1500 seconds as an unrounded double
  // would print more of them, such as 6.666666666666667.
  EXPECT_EQ(events->events()[0].properties["completion_percentage"].dump(), "6.666667");
  EXPECT_EQ(events->events()[1].properties, (nlohmann::json{{"source", "pre_break"},
                                                            {"skipped_break_type", "long"},
                                                            {"skipped_break_duration_seconds", 900}}));
  // Skipping the coming break keeps the posture count.
  EXPECT_EQ(scheduler->get_posture_remaining(), 500u);
}

TEST_F(BreakSchedulerTest, SnoozeOnlyDuringABreak) {
  scheduler->start_working_internal(PostureCount::Reset);
  forget();
  // A refusal comes back as the error value and must leave neither a snapshot nor an event.
  EXPECT_EQ(scheduler->snooze_current_break(60),
            std::unexpected(std::string("Can only snooze while on a break")));
  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(events->events().empty());
}

TEST_F(BreakSchedulerTest, SnoozingAPausedBreakGivesRunningWorkThatKeepsTheOldReason) {
  scheduler->start_break(BreakKind::Long);
  scheduler->pause_with_reason(PauseReason::BreakActivity);
  forget();
  ASSERT_TRUE(scheduler->snooze_current_break(120));
  // The new work phase is as long as the snooze. The break is put off, not counted, so the count
  // stays 0. Unlike a fresh start of work, a snooze clears only the paused flag and leaves the
  // reason.
  EXPECT_EQ(published(), std::vector{timer(Working, 120, 120, 0, false, PauseReason::BreakActivity)});
  EXPECT_EQ(events->names(), std::vector<std::string>{"break_snooze"});
  EXPECT_EQ(events->events()[0].properties, (nlohmann::json{{"snooze_seconds", 120}}));
}

TEST_F(BreakSchedulerTest, SnoozingForNoSecondsEndsTheWorkAtTheNextTick) {
  scheduler->start_break(BreakKind::Short);
  // Zero seconds is accepted and makes a work phase with nothing left. The next tick must not
  // count below 0; it goes straight to the break, which gets its full 300 seconds again.
  ASSERT_TRUE(scheduler->snooze_current_break(0));
  forget();
  tick();
  EXPECT_EQ(published(), std::vector{timer(ShortBreak, 300, 300)});
}

TEST_F(BreakSchedulerTest, PostponeLengthensRunningOrPausedWorkAndSaturates) {
  scheduler->start_break(BreakKind::Short);
  forget();
  EXPECT_EQ(scheduler->postpone_current_work(60),
            std::unexpected(std::string("Can only postpone during working state")));
  EXPECT_TRUE(published().empty());

  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->pause_with_reason(PauseReason::Manual);
  forget();
  // Seconds are added to both the remaining and the total time: 1500 + 300 gives 1800. Adding 0
  // still sends a snapshot and an event. Adding kMax to 1800 would wrap to 1799 in 32 bits, so the
  // sum is held at kMax.
  ASSERT_TRUE(scheduler->postpone_current_work(300));
  ASSERT_TRUE(scheduler->postpone_current_work(0));
  ASSERT_TRUE(scheduler->postpone_current_work(kMax));
  EXPECT_EQ(published(), (std::vector{timer(Working, 1800, 1800, 0, true, PauseReason::Manual),
                                      timer(Working, 1800, 1800, 0, true, PauseReason::Manual),
                                      timer(Working, kMax, kMax, 0, true, PauseReason::Manual)}));
  ASSERT_EQ(events->events().size(), 3u);
  EXPECT_EQ(events->events()[1].properties,
            (nlohmann::json{{"added_seconds", 0}, {"new_total_duration", 1800}}));
  // The event repeats the seconds asked for, not the smaller amount that fitted.
  EXPECT_EQ(events->events()[2].properties,
            (nlohmann::json{{"added_seconds", kMax}, {"new_total_duration", kMax}}));
}

TEST_F(BreakSchedulerTest, UpdateConfigRescalesTheRunningPhaseKeepingTheTimeSpent) {
  scheduler->start_break(BreakKind::Short);
  tick(180);  // 3 of 5 minutes spent
  struct Step {
    std::uint32_t short_minutes;
    std::optional<TimerState> published;
  };
  // The steps build on each other, so their order matters. The time spent is total minus
  // remaining, and it is taken off the new total. With 180 spent, 10 minutes gives 600 - 180 =
  // 420, while 2 minutes is less than was spent, so the rest stops at 0. In the last step the
  // minutes times 60 do not fit in 32 bits and the total is held at kMax.
  const Step steps[] = {
      {10, timer(ShortBreak, 420, 600)},
      {10, std::nullopt},  // same length again: nothing to publish
      {2, timer(ShortBreak, 0, 120)},
      // What was spent is now capped at the 2-minute total.
      {kMax, timer(ShortBreak, kMax - 120, kMax)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.short_minutes);
    forget();
    BreakConfig config;
    config.short_break_minutes = step.short_minutes;
    scheduler->update_config(config);
    auto seen = published();
    if (step.published) {
      EXPECT_EQ(seen, std::vector{*step.published});
    } else {
      EXPECT_TRUE(seen.empty());
    }
    // The new config is stored even in the step that sends no snapshot.
    EXPECT_EQ(scheduler->get_config(), config);
  }
}

TEST_F(BreakSchedulerTest, UpdateConfigKeepsPauseAndCountsAndOnlyReplacesConfigWhenIdleOrAtTheLimit) {
  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->pause_with_reason(PauseReason::Manual);
  forget();
  BreakConfig config;
  config.work_minutes = 50;
  scheduler->update_config(config);
  EXPECT_EQ(published(), std::vector{timer(Working, 3000, 3000, 0, true, PauseReason::Manual)});

  scheduler->resume();
  scheduler->trigger_daily_limit_reached();
  forget();
  // At the daily limit there is no running phase to rescale, so only the stored config changes.
  config.work_minutes = 10;
  scheduler->update_config(config);
  EXPECT_TRUE(published().empty());
  scheduler->stop();
  // Takes the snapshot that stop() sent, so the check below sees only what the config change
  // sends.
  published();
  config.work_minutes = 20;
  scheduler->update_config(config);
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(scheduler->get_config().work_minutes, 20u);
}

TEST_F(BreakSchedulerTest, DailyLimitLeavesOnlyAWorkPhase) {
  scheduler->start_break(BreakKind::Short);
  forget();
  scheduler->trigger_daily_limit_reached();
  EXPECT_TRUE(published().empty());

  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->skip(SkipSource::Unknown);
  scheduler->pause_with_reason(PauseReason::IdleAuto);
  forget();
  scheduler->trigger_daily_limit_reached();
  // Reaching the limit clears the pause, its reason and both times, but keeps the count, which the
  // event reports as today's.
  EXPECT_EQ(published(), std::vector{timer(DailyLimitReached, 0, 0, 1)});
  EXPECT_EQ(events->names(), std::vector<std::string>{"daily_limit_reached"});
  EXPECT_EQ(events->events()[0].properties, (nlohmann::json{{"breaks_completed_today", 1}}));
}

TEST_F(BreakSchedulerTest, StopGoesIdleKeepingCountAndReasonAndReportsAbandonedWork) {
  scheduler->stop();
  EXPECT_EQ(published(), std::vector{timer(Idle, 0, 0)});
  EXPECT_EQ(logs.find("Stopping timer and resetting state").size(), 1u);

  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->skip(SkipSource::Unknown);
  tick(300);
  scheduler->pause_with_reason(PauseReason::Manual);
  forget();
  scheduler->stop();
  // Stopping drops the paused flag, but the count of 1 and the Manual reason outlive it.
  EXPECT_EQ(published(), std::vector{timer(Idle, 0, 0, 1, false, PauseReason::Manual)});
  ASSERT_EQ(events->names(), std::vector<std::string>{"work_session_abandoned"});
  EXPECT_EQ(events->events()[0].properties, (nlohmann::json{{"time_worked_seconds", 300},
                                                            {"planned_duration", 1500},
                                                            {"completion_percentage", 20.0},
                                                            {"abandon_reason", "stopped"}}));
}

TEST_F(BreakSchedulerTest, FullResetStartsTheCycleOver) {
  scheduler->start_working_internal(PostureCount::Reset);
  scheduler->skip(SkipSource::Unknown);
  tick(50);
  scheduler->pause_with_reason(PauseReason::IdleAuto);
  forget();
  scheduler->full_reset();
  // Equal to a default TimerState, so unlike after stop() the count and the pause reason are gone
  // as well.
  EXPECT_EQ(published(), std::vector{TimerState{}});
  EXPECT_EQ(logs.find("Full reset: stopping timer and resetting cycle progress")[0]
                .field("previous_breaks_completed")
                ->text,
            "1");
  // Keep asks for the old posture count, so a full 600 proves that the reset itself cleared it;
  // the 50 seconds ticked above would otherwise leave 550.
  scheduler->start_working_internal(PostureCount::Keep);
  EXPECT_EQ(scheduler->get_posture_remaining(), 600u);
}

TEST_F(BreakSchedulerTest, PostureRemainingOnlyInWorkWithRemindersOn) {
  EXPECT_EQ(scheduler->get_posture_remaining(), std::nullopt);  // idle
  scheduler->start_working_internal(PostureCount::Reset);
  EXPECT_EQ(scheduler->get_posture_remaining(), 600u);
  tick(10);
  scheduler->pause_with_reason(PauseReason::Manual);
  // The ten ticked seconds come off, 600 - 10 = 590, and a pause does not hide the answer.
  EXPECT_EQ(scheduler->get_posture_remaining(), 590u);
  scheduler->start_break(BreakKind::Short);
  EXPECT_EQ(scheduler->get_posture_remaining(), std::nullopt);

  scheduler->start_working_internal(PostureCount::Reset);
  BreakConfig config;
  // An interval of 0 minutes counts as reminders being off, just like the disabled flag further
  // down.
  config.posture_minutes = 0;
  scheduler->update_config(config);
  EXPECT_EQ(scheduler->get_posture_remaining(), std::nullopt);
  config.posture_minutes = 10;
  config.posture_enabled = false;
  scheduler->update_config(config);
  EXPECT_EQ(scheduler->get_posture_remaining(), std::nullopt);
}

TEST_F(BreakSchedulerTest, UpdatingWorkingHoursPublishesNothing) {
  WorkingHoursConfig hours = default_working_hours();
  hours.enabled = true;
  hours.mode = WorkingHoursMode::Advanced;
  scheduler->update_working_hours(hours);
  EXPECT_TRUE(published().empty());
  auto updated = logs.find("Updating working hours configuration");
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].field("mode")->text, "Advanced");
}

TEST_F(BreakSchedulerTest, NoReceiverLeftMeansPublishingIsIgnored) {
  // An empty receiver takes the place of the one the fixture held. A send with nobody to take it
  // must not undo or block the state change behind it.
  receiver = BreakScheduler::Receiver{};
  scheduler->start_working_internal(PostureCount::Reset);
  EXPECT_EQ(state().state, Working);
}

}  // namespace
}  // namespace halcyra::testing
