/*
 * Calls the engine's commands by name through the registry and checks the reply together with what
 * the command left in the scheduler, the statistics and the recording host. A test puts the
 * scheduler into a state directly, and where the host's journal is compared it calls forget()
 * first, so that the journal holds just what the command caused. Refusals arise at different
 * depths: while the arguments are read, at the discipline gate fed by the stored settings, in the
 * scheduler's own state check, or on the way to the main thread. The tests tell these apart by the
 * exact error text and by what the host had already been asked to do.
 */
#include "core/json/json.h"
#include "engine_app_fixture.h"

namespace halcyra::testing {
namespace {

using EngineCommandsTest = EngineAppTest;
using enum BreakState;

// Taking error() from a reply that holds a value is undefined behaviour, so an unexpected success
// becomes a marker text. The comparison then fails with a readable message.
std::string refusal(CommandReply reply) {
  return reply ? std::string("<no refusal>") : reply.error();
}

// The size check works with the loop: each listed name must be registered on the listed thread,
// and a command added to the registry without a row here fails on the count.
TEST_F(EngineCommandsTest, EveryCommandIsRegisteredByItsExactNameAndThread) {
  const std::pair<const char*, CommandThread> commands[] = {
      {"get_timer_state", CommandThread::Main},
      {"start_timer", CommandThread::Main},
      {"pause_timer", CommandThread::Main},
      {"resume_timer", CommandThread::Main},
      {"stop_timer", CommandThread::Main},
      {"skip_break", CommandThread::Main},
      {"postpone_break", CommandThread::Main},
      {"snooze_break", CommandThread::Task},
      {"snooze_light_break", CommandThread::Task},
      {"dismiss_daily_limit", CommandThread::Task},
      {"get_daily_work_progress", CommandThread::Main},
      {"is_within_working_hours", CommandThread::Main},
      {"get_no_interruptions_mode", CommandThread::Main},
      {"set_no_interruptions_mode", CommandThread::Main},
      {"toggle_no_interruptions_mode", CommandThread::Main},
  };
  EXPECT_EQ(registry.size(), std::size(commands));
  // Commands marked Task are the two snoozes and the daily limit dismissal; moving one of them to
  // Main, or the other way round, fails here under its own name.
  for (auto [name, thread] : commands) {
    SCOPED_TRACE(name);
    EXPECT_EQ(registry.thread_of(name), thread);
  }
}

// The replies are compared as raw text, so key order, number format and the explicit null of
// pauseReason are part of what is checked. A default work phase is 25 minutes, hence 1500 seconds,
// and pausing leaves both the remaining and the total seconds as they were.
TEST_F(EngineCommandsTest, TimerCommandsAnswerNullAndTheStateQueryAnswersTheSnapshot) {
  EXPECT_EQ(
      registry.call("get_timer_state"),
      R"({"state":"idle","remainingSeconds":0,"totalSeconds":0,"breaksCompleted":0,"isPaused":false,"pauseReason":null})");
  EXPECT_EQ(registry.call("start_timer"), "null");
  EXPECT_EQ(registry.call("pause_timer"), "null");
  EXPECT_EQ(
      registry.call("get_timer_state"),
      R"({"state":"working","remainingSeconds":1500,"totalSeconds":1500,"breaksCompleted":0,"isPaused":true,"pauseReason":"manual"})");
  EXPECT_EQ(registry.call("resume_timer"), "null");
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  EXPECT_EQ(registry.call("stop_timer"), "null");
  EXPECT_EQ(timer_state(), timer(Idle, 0, 0));
  // start_timer starts afresh whatever runs.
  app->scheduler->start_break(BreakKind::Long);
  // The long break that was running is dropped without being counted: the new work phase has its
  // full 1500 seconds and still zero completed breaks.
  EXPECT_EQ(registry.call("start_timer"), "null");
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
}

// Each row pairs a discipline with a command and the state in which the scheduler itself would
// accept it, so a refusal can come from the gate alone. Balanced forbids just skipping, Strict
// forbids skipping, postponing and both snoozes, and the four plain timer commands pass even under
// Strict.
TEST_F(EngineCommandsTest, DisciplineGatesWithTheirExactTexts) {
  struct Case {
    BreakDiscipline discipline;
    const char* command;
    nlohmann::json args;
    BreakState state_before;  // the state in which the command would otherwise succeed
    CommandReply expected;
  };
  const auto skip = std::unexpected(std::string("Skip not allowed in current discipline mode"));
  const auto postpone = std::unexpected(std::string("Postpone not allowed in current discipline mode"));
  const auto snooze = std::unexpected(std::string("Snooze not allowed in current discipline mode"));
  const nlohmann::json seconds = {{"seconds", 60}};
  const nlohmann::json none = nlohmann::json::object();
  const Case cases[] = {
      {BreakDiscipline::Relaxed, "skip_break", none, Working, "null"},
      {BreakDiscipline::Relaxed, "postpone_break", seconds, Working, "null"},
      {BreakDiscipline::Relaxed, "snooze_break", seconds, ShortBreak, "null"},
      {BreakDiscipline::Relaxed, "snooze_light_break", none, ShortBreak, "null"},
      {BreakDiscipline::Balanced, "skip_break", none, Working, skip},
      {BreakDiscipline::Balanced, "postpone_break", seconds, Working, "null"},
      {BreakDiscipline::Balanced, "snooze_break", seconds, ShortBreak, "null"},
      {BreakDiscipline::Balanced, "snooze_light_break", none, ShortBreak, "null"},
      {BreakDiscipline::Strict, "skip_break", none, Working, skip},
      {BreakDiscipline::Strict, "postpone_break", seconds, Working, postpone},
      {BreakDiscipline::Strict, "snooze_break", seconds, ShortBreak, snooze},
      {BreakDiscipline::Strict, "snooze_light_break", none, ShortBreak, snooze},
      {BreakDiscipline::Strict, "pause_timer", none, Working, "null"},
      {BreakDiscipline::Strict, "resume_timer", none, Working, "null"},
      {BreakDiscipline::Strict, "stop_timer", none, Working, "null"},
      {BreakDiscipline::Strict, "start_timer", none, Working, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.command, json::to_text(c.discipline)));
    // The discipline is changed in the stored settings while the scheduler stays the same object,
    // so the gate has to read the settings at the time of the call.
    edit_settings([&](AppSettings& s) { s.break_discipline = c.discipline; });
    // Both branches replace whatever the previous row left running, so the rows do not depend on
    // each other's outcome.
    if (c.state_before == Working) {
      app->scheduler->start_working_internal(PostureCount::Reset);
    } else {
      app->scheduler->start_break(BreakKind::Short);
    }
    // Entering the state may itself publish and call the host. Clearing that here is what allows
    // the empty journal to be demanded after a refusal.
    forget();
    TimerState before = timer_state();
    std::size_t records_before = recorded_breaks().size();
    EXPECT_EQ(registry.call(c.command, c.args), c.expected);
    if (!c.expected) {
      // A refused gate changes nothing and hides nothing.
      EXPECT_EQ(timer_state(), before);
      EXPECT_TRUE(host->calls().empty());
      EXPECT_EQ(recorded_breaks().size(), records_before);
    }
  }
}

// Checks which break a skip is booked as. During a break it is the running one; during work it is
// the one that would come next, so three skips followed by a fourth with breaks_until_long at 4
// record a long break. A value of 0 turns long breaks off, and the same fourth skip is recorded as
// short.
TEST_F(EngineCommandsTest, SkipRecordsTheRunningOrComingBreakAndHidesThePreBreakSurfaces) {
  struct Case {
    const char* name;
    std::function<void(BreakScheduler&)> setup;
    std::uint32_t breaks_until_long;
    std::optional<BreakType> recorded;
    TimerState after;
  };
  // Skipping during work begins a fresh work phase and raises the count by one, so this ends in
  // work with three breaks completed and the fourth one due.
  auto three_skips_into_work = [](BreakScheduler& s) {
    s.start_working_internal(PostureCount::Reset);
    for (int i = 0; i < 3; ++i) {
      s.skip(SkipSource::Unknown);
    }
  };
  const Case cases[] = {
      {"short break", [](BreakScheduler& s) { s.start_break(BreakKind::Short); }, 4, BreakType::Short,
       timer(Working, 1500, 1500, 1)},
      {"long break", [](BreakScheduler& s) { s.start_break(BreakKind::Long); }, 4, BreakType::Long,
       timer(Working, 1500, 1500, 1)},
      {"work before the fourth break", three_skips_into_work, 4, BreakType::Long,
       timer(Working, 1500, 1500, 4)},
      {"work without long breaks", three_skips_into_work, 0, BreakType::Short, timer(Working, 1500, 1500, 4)},
      {"paused work",
       [](BreakScheduler& s) {
         // Skipping from paused work also ends the pause: the expected state is running work with
         // no pause reason.
         s.start_working_internal(PostureCount::Reset);
         s.pause_with_reason(PauseReason::Manual);
       },
       4, BreakType::Short, timer(Working, 1500, 1500, 1)},
      {"idle", [](BreakScheduler& s) { s.stop(); }, 4, std::nullopt, timer(Idle, 0, 0)},
      {"daily limit",
       [](BreakScheduler& s) {
         // With the daily limit reached there is no break to skip. The command still answers null,
         // but the state stays and nothing is recorded, just as when idle.
         s.start_working_internal(PostureCount::Reset);
         s.trigger_daily_limit_reached();
       },
       4, std::nullopt, timer(DailyLimitReached, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the completed count back to zero. Without it the counts would add up over the rows
    // and the expected 1 and 4 would be wrong.
    app->scheduler->full_reset();
    BreakConfig config;
    config.breaks_until_long = c.breaks_until_long;
    app->scheduler->update_config(config);
    c.setup(*app->scheduler);
    forget();
    std::size_t records_before = recorded_breaks().size();

    EXPECT_EQ(registry.call("skip_break"), "null");
    EXPECT_EQ(timer_state(), c.after);
    // The statistics keep growing from row to row, so the check is on the difference from
    // records_before and on the newest record, which is the last in the history.
    auto records = recorded_breaks();
    if (c.recorded) {
      ASSERT_EQ(records.size(), records_before + 1);
      EXPECT_EQ(records.back().break_type, *c.recorded);
      EXPECT_EQ(records.back().outcome, BreakOutcome::Skipped);
    } else {
      EXPECT_EQ(records.size(), records_before);
    }
    auto calls = host->calls();
    // Guards the iterator arithmetic below, which would step before the start of a shorter
    // journal.
    ASSERT_GE(calls.size(), 2u);
    // Only the tail is compared, because the calls before it differ between rows. The two hide
    // requests must come last and in this order, even in the rows where nothing was skipped.
    EXPECT_EQ(std::vector(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"hide_prebreak_ui", "post_hide_light_break_panel"}));
  }
  // The command names the unknown source.
  app->scheduler->start_break(BreakKind::Short);
  forget();
  ASSERT_EQ(registry.call("skip_break"), "null");
  auto events = host->events.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().properties["source"], "unknown");
}

// The default discipline lets these commands through, so the refusals here are the scheduler's.
// The two differ in order: a refused postpone has asked nothing of the host, while snooze_break
// has already asked for the break windows to be hidden when the scheduler turns it down.
TEST_F(EngineCommandsTest, PostponeAndSnoozeRefusedByTheSchedulerOutsideTheirState) {
  app->scheduler->start_break(BreakKind::Short);
  forget();
  EXPECT_EQ(refusal(registry.call("postpone_break", {{"seconds", 60}})),
            "Can only postpone during working state");
  EXPECT_TRUE(host->calls().empty());  // the pre-break toast is left alone

  app->scheduler->start_working_internal(PostureCount::Reset);
  forget();
  EXPECT_EQ(refusal(registry.call("snooze_break", {{"seconds", 60}})), "Can only snooze while on a break");
  // The break windows were asked to close before the refusal.
  EXPECT_EQ(host->calls(), std::vector<std::string>{"hide_break_overlay_windows"});
  EXPECT_EQ(refusal(registry.call("snooze_light_break")), "Can only snooze while on a break");
}

// Postponing adds to the running work phase, remaining and total alike: 1500 + 300 gives 1800 of
// 1800. Snoozing instead replaces the break with work of exactly the given length, and zero is
// accepted. The order of hiding and tracking is also fixed, and it is opposite in the two
// commands.
TEST_F(EngineCommandsTest, PostponeAndSnoozeChangeTheTimerAndHideTheirSurfaces) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  forget();
  EXPECT_EQ(registry.call("postpone_break", {{"seconds", 300}}), "null");
  EXPECT_EQ(timer_state(), timer(Working, 1800, 1800));
  EXPECT_EQ(host->calls(), (std::vector<std::string>{"track_event break_postpone", "hide_prebreak_ui"}));

  app->scheduler->start_break(BreakKind::Long);
  forget();
  EXPECT_EQ(registry.call("snooze_break", {{"seconds", 0}}), "null");
  EXPECT_EQ(timer_state(), timer(Working, 0, 0));
  EXPECT_EQ(host->calls(),
            (std::vector<std::string>{"hide_break_overlay_windows", "track_event break_snooze"}));
}

// This command takes its length from the settings. The surplus seconds argument of 5 is ignored,
// and the default setting of 2 minutes gives 120 seconds.
TEST_F(EngineCommandsTest, LightSnoozeUsesTheConfiguredMinutesAndStopsWhenTheMainThreadCannotBeReached) {
  app->scheduler->start_break(BreakKind::Short);
  forget();
  EXPECT_EQ(registry.call("snooze_light_break", {{"seconds", 5}}), "null");
  EXPECT_EQ(timer_state(), timer(Working, 120, 120));
  EXPECT_EQ(host->calls(),
            (std::vector<std::string>{"hide_light_break_panel_and_wait", "track_event break_snooze"}));

  app->scheduler->start_break(BreakKind::Short);
  // The largest 32-bit number of minutes cannot be multiplied by 60 within 32 bits. The expected
  // result is that same largest value in seconds, so the conversion must saturate and not wrap
  // round.
  edit_settings([](AppSettings& s) { s.snooze_duration_minutes = 4294967295u; });
  ASSERT_EQ(registry.call("snooze_light_break"), "null");
  EXPECT_EQ(timer_state(), timer(Working, 4294967295u, 4294967295u));

  app->scheduler->start_break(BreakKind::Short);
  host->main_thread_hop_result = std::unexpected(std::string("Failed to dispatch to main thread: loop gone"));
  // The panel must be hidden before the break is touched. When that step fails, its error becomes
  // the reply and the short break goes on.
  EXPECT_EQ(refusal(registry.call("snooze_light_break")), "Failed to dispatch to main thread: loop gone");
  EXPECT_EQ(timer_state().state, ShortBreak);
}

// Covers a missing key and values outside an unsigned 32-bit integer: negative, fractional, one
// past the maximum of 4294967295, and a string. snooze_break would hide the break windows even
// when refused during work, so an empty journal shows that its body was not entered.
TEST_F(EngineCommandsTest, MalformedSecondsAreRefusedBeforeTheBodyRuns) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  const std::pair<nlohmann::json, const char*> cases[] = {
      {nlohmann::json::object(), "command {0} missing required key seconds"},
      {{{"seconds", -1}}, "invalid value: integer `-1`, expected u32"},
      {{{"seconds", 1.5}}, "invalid type: floating point `1.5`, expected u32"},
      {{{"seconds", 4294967296}}, "invalid value: integer `4294967296`, expected u32"},
      {{{"seconds", "60"}}, "invalid type: string \"60\", expected u32"},
  };
  for (const char* command : {"postpone_break", "snooze_break"}) {
    for (const auto& [args, reason] : cases) {
      SCOPED_TRACE(fmt::format("{} {}", command, args.dump()));
      forget();
      // The reason is formatted on its own first, since the missing-key text carries a placeholder
      // for the command name. The other reasons have no braces and pass through unchanged.
      EXPECT_EQ(refusal(registry.call(command, args)),
                fmt::format("invalid args `seconds` for command `{0}`: {1}", command,
                            fmt::format(fmt::runtime(reason), command)));
      EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
      EXPECT_TRUE(host->calls().empty());
    }
  }
  // The same wrapper text applies to a boolean argument; a string such as "yes" is not converted.
  EXPECT_EQ(refusal(registry.call("set_no_interruptions_mode", {{"enabled", "yes"}})),
            "invalid args `enabled` for command `set_no_interruptions_mode`: invalid type: string \"yes\", "
            "expected "
            "a boolean");
}

// The edits go to the settings manager and not to the scheduler, so the answers follow the stored
// settings and the clock. With the default hours the start is inclusive and the end exclusive:
// Monday 09:00 is inside, Monday 18:00 is outside, and Sunday is outside even at noon.
TEST_F(EngineCommandsTest, WorkingHoursCommandTestsTheStoredSettingsNow) {
  EXPECT_EQ(registry.call("is_within_working_hours"), "true");  // off by default
  edit_settings([](AppSettings& s) { s.working_hours.enabled = true; });
  clock.set_local(std::chrono::year{2026} / 3 / 2, 9, 0);
  EXPECT_EQ(registry.call("is_within_working_hours"), "true");
  clock.set_local(std::chrono::year{2026} / 3 / 2, 18, 0);
  EXPECT_EQ(registry.call("is_within_working_hours"), "false");
  clock.set_local(std::chrono::year{2026} / 3 / 8, 12, 0);  // a Sunday
  EXPECT_EQ(registry.call("is_within_working_hours"), "false");
}

}  // namespace
}  // namespace halcyra::testing
