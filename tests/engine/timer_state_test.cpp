/*
 * Checks the timer's plain values and rules: their JSON form and log names, the choice between a
 * short and a long break, second counts that stop at the 32-bit limit, progress through a phase,
 * and the copy of settings into a break configuration. Larger sets of cases sit in tables walked
 * by one loop, with the rest asserted line by line. The tests share only a constant, so they can
 * run in any order.
 */
#include "engine/timer_state.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/json/json.h"
#include "settings/app_settings.h"

namespace halcyra {
namespace {

// 4294967295, used both as a break count and as a number of seconds, to reach the places where
// adding one more would wrap to 0.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

TEST(TimerStateTest, JsonHasSixKeysInOrderAndWritesAnAbsentReasonAsNull) {
  struct Case {
    TimerState state;
    const char* json;
  };
  const Case cases[] = {
      {TimerState{},
       R"({"state":"idle","remainingSeconds":0,"totalSeconds":0,"breaksCompleted":0,"isPaused":false,"pauseReason":null})"},
      {TimerState{BreakState::Working, 1499, 1500, 0, false, std::nullopt},
       R"({"state":"working","remainingSeconds":1499,"totalSeconds":1500,"breaksCompleted":0,"isPaused":false,"pauseReason":null})"},
      // A stopped timer keeps the reason of its earlier pause while no longer paused.
      {TimerState{BreakState::Idle, 0, 0, 3, false, PauseReason::Manual},
       R"({"state":"idle","remainingSeconds":0,"totalSeconds":0,"breaksCompleted":3,"isPaused":false,"pauseReason":"manual"})"},
      {TimerState{BreakState::LongBreak, 5, kMax, 7, true, PauseReason::BreakActivity},
       R"({"state":"longBreak","remainingSeconds":5,"totalSeconds":4294967295,"breaksCompleted":7,"isPaused":true,"pauseReason":"breakActivity"})"},
      {TimerState{BreakState::PreBreakWarning, 25, 1500, 1, true, PauseReason::IdleAuto},
       R"({"state":"preBreakWarning","remainingSeconds":25,"totalSeconds":1500,"breaksCompleted":1,"isPaused":true,"pauseReason":"idleAuto"})"},
  };
  // Whole texts are compared, so a moved key, an added space or a left-out null fails as surely as
  // a wrong value. The expected text also serves as the trace that names the failing row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(json::to_text(c.state), c.json);
  }
  // The states that the table above does not reach, each written on its own as a quoted JSON
  // string.
  for (auto [state, text] : {std::pair{BreakState::ShortBreak, "shortBreak"},
                             std::pair{BreakState::PostureReminder, "postureReminder"},
                             std::pair{BreakState::DailyLimitReached, "dailyLimitReached"}}) {
    EXPECT_EQ(json::to_text(state), fmt::format("\"{}\"", text));
  }
}

// One state has two spellings: ShortBreak in the log and shortBreak in JSON. Skip sources use a
// third style, lower case with underscores, so the texts can't be swapped for one another.
TEST(TimerStateTest, LogNamesAndSkipSourceTexts) {
  EXPECT_EQ(log_name(BreakState::ShortBreak), "ShortBreak");
  EXPECT_EQ(log_name(BreakState::DailyLimitReached), "DailyLimitReached");
  EXPECT_EQ(log_name(BreakState::PreBreakWarning), "PreBreakWarning");
  EXPECT_EQ(log_name(PauseReason::IdleAuto), "IdleAuto");
  EXPECT_EQ(log_name(PauseReason::BreakActivity), "BreakActivity");
  const std::pair<SkipSource, const char*> sources[] = {{SkipSource::BreakFullscreen, "break_fullscreen"},
                                                        {SkipSource::BreakLight, "break_light"},
                                                        {SkipSource::PreBreak, "pre_break"},
                                                        {SkipSource::Shortcut, "shortcut"},
                                                        {SkipSource::Unknown, "unknown"}};
  for (auto [source, text] : sources) {
    EXPECT_EQ(source_text(source), text);
  }
}

// The count covers breaks already completed, so the coming one is number completed + 1, and it is
// long when that number is a multiple of until_long. With 4, a count of 3 gives break 4, long, and
// a count of 4 gives break 5, short. A setting of 0 must give a short break rather than divide by
// zero.
TEST(TimerStateTest, LongBreakRule) {
  struct Case {
    std::uint32_t completed;
    std::uint32_t until_long;
    BreakKind expected;
  };
  const Case cases[] = {
      {0, 4, BreakKind::Short},
      {2, 4, BreakKind::Short},
      {3, 4, BreakKind::Long},
      {7, 4, BreakKind::Long},
      {4, 4, BreakKind::Short},
      {3, 0, BreakKind::Short},
      {0, 1, BreakKind::Long},
      // The count at its maximum must not wrap to 0, which would make the break long for any setting.
      {kMax, 3, (static_cast<std::uint64_t>(kMax) + 1) % 3 == 0 ? BreakKind::Long : BreakKind::Short},
      {kMax, 2, BreakKind::Long},
  };
  // Of the two rows at the maximum count, the one with 3 detects wrapping: 4294967296 % 3 is 1, so
  // short, while a wrapped 0 would give long. With 2 both ways give long.
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} of {}", c.completed, c.until_long));
    EXPECT_EQ(coming_break_kind(c.completed, c.until_long), c.expected);
  }
}

TEST(TimerStateTest, DurationArithmeticSaturatesInsteadOfWrapping) {
  EXPECT_EQ(minutes_to_seconds(25), 1500u);
  // The largest number of minutes that still fits: 71582788 * 60 is 15 below the maximum. One
  // minute more would pass it and is held at the maximum.
  EXPECT_EQ(minutes_to_seconds(71582788), 4294967280u);
  EXPECT_EQ(minutes_to_seconds(71582789), kMax);
  EXPECT_EQ(minutes_to_seconds(kMax), kMax);
  EXPECT_EQ(saturating_add_u32(kMax - 10, 10), kMax);
  // The sum above lands exactly on the maximum; this one is a single second over and would wrap to
  // 0 without the limit.
  EXPECT_EQ(saturating_add_u32(kMax - 10, 11), kMax);
  EXPECT_EQ(saturating_add_u32(1500, 300), 1800u);
}

TEST(TimerStateTest, CompletionPercentageIsSinglePrecisionAndZeroForAnEmptyPhase) {
  // An empty phase has a total of 0, so the division must be skipped for the result to be 0
  // instead of not-a-number.
  EXPECT_EQ(completion_percentage(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(completion_percentage(180, 300), 60.0f);
  EXPECT_FLOAT_EQ(completion_percentage(100, 300), 33.333332f);
  // More seconds remain than the phase has in total. Unsigned 5 - 10 would give 4294967291, so
  // elapsed time must stop at 0.
  EXPECT_EQ(TimerState({BreakState::Working, 10, 5, 0, false, std::nullopt}).elapsed_seconds(), 0u);
}

TEST(TimerStateTest, BreakConfigTakesTheNineTimerSettings) {
  AppSettings settings;
  // The seven numbers all differ, so two of them exchanged in the copy would show in the
  // comparison below.
  settings.work_duration_minutes = 50;
  settings.short_break_minutes = 7;
  settings.long_break_minutes = 20;
  settings.breaks_until_long = 3;
  settings.posture_reminder_minutes = 15;
  settings.posture_flash_duration_ms = 900;
  settings.pre_break_warning_seconds = 40;
  settings.posture_reminder_enabled = false;
  settings.pre_break_notification_enabled = false;
  EXPECT_EQ(break_config_from(settings), (BreakConfig{50, 7, 20, 3, 15, 900, 40, false, false}));
  // The scheduler's own defaults are those of the default settings.
  EXPECT_EQ(break_config_from(AppSettings{}), BreakConfig{});
}

}  // namespace
}  // namespace halcyra
