/*
 * Checks the arithmetic behind the light break panel without building a window. A timer state, a
 * discipline and the preview flag are first reduced to flags, and the flags plus the badge text's
 * width then give the frames. Vertical positions count from the bottom edge, so a larger y is
 * higher up. Progress width, countdown text and toast fraction are separate calculations that take
 * plain numbers.
 */
#include "presentation/light_break_layout.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

using platform::PanelRect;

// The pause reason is set even when the timer is not paused, so the unpaused cases also show that
// a reason alone does not count as a pause.
LightBreakFlags flags_for(BreakDiscipline discipline, bool preview, bool paused = false) {
  TimerState timer;
  timer.state = BreakState::ShortBreak;
  timer.is_paused = paused;
  timer.pause_reason = PauseReason::BreakActivity;
  return light_break_flags(timer, discipline, preview);
}

TEST(LightBreakLayoutTest, TheActionStackByDisciplineAndPreview) {
  struct Case {
    BreakDiscipline discipline;
    bool preview;
    // Expected bottom edge of each row; empty means the row has no frame at all.
    std::optional<double> snooze, skip, strict, close;
  };
  // Rows stack downwards from the take-break button at 123 with gaps of 6. Snooze is 34 high, so
  // 123 - 6 - 34 = 83; skip is 24 high, so 83 - 6 - 24 = 53. The lower close button sits 30 below
  // whichever row comes last: 23, 53 or 63.
  const Case cases[] = {
      {BreakDiscipline::Relaxed, false, 83, 53, {}, {}},  {BreakDiscipline::Relaxed, true, 83, 53, {}, 23},
      {BreakDiscipline::Balanced, false, 83, {}, {}, {}}, {BreakDiscipline::Balanced, true, 83, {}, {}, 53},
      {BreakDiscipline::Strict, false, {}, {}, 93, {}},   {BreakDiscipline::Strict, true, {}, {}, 93, 63},
  };
  // Keeps emptiness intact, so an absent frame compares equal to an absent expectation.
  auto y_of = [](const std::optional<PanelRect>& frame) -> std::optional<double> {
    return frame ? std::optional(frame->y) : std::nullopt;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << debug_name(c.discipline) << (c.preview ? " preview" : ""));
    const LightBreakLayout layout = layout_light_break(flags_for(c.discipline, c.preview), 60);
    EXPECT_EQ(layout.take_break, (PanelRect{14, 123, 352, 36}));
    EXPECT_EQ(y_of(layout.snooze), c.snooze);
    EXPECT_EQ(y_of(layout.skip), c.skip);
    EXPECT_EQ(y_of(layout.strict_notice), c.strict);
    EXPECT_EQ(y_of(layout.close_preview_bottom), c.close);
    EXPECT_EQ(layout.snooze_shown, c.snooze.has_value());
    EXPECT_EQ(layout.skip_shown, c.skip.has_value());
    EXPECT_EQ(layout.strict_shown, c.strict.has_value());
    EXPECT_EQ(layout.close_preview_shown, c.preview);
    EXPECT_EQ(layout.progress_track, (PanelRect{14, 167, 352, 3}));
    EXPECT_EQ(layout.close_preview_top.has_value(), c.preview);
  }
  const LightBreakLayout relaxed = layout_light_break(flags_for(BreakDiscipline::Relaxed, true), 60);
  EXPECT_EQ(*relaxed.snooze, (PanelRect{14, 83, 352, 34}));
  EXPECT_EQ(*relaxed.skip, (PanelRect{14, 53, 352, 24}));
  // Right-aligned with the other rows: 256 + 110 = 366 = 14 + 352.
  EXPECT_EQ(*relaxed.close_preview_top, (PanelRect{256, 294, 110, 22}));
}

TEST(LightBreakLayoutTest, FixedFramesAndTheBadgeFittedToItsText) {
  const LightBreakLayout layout = layout_light_break(flags_for(BreakDiscipline::Relaxed, false), 60);
  EXPECT_EQ(layout.title, (PanelRect{14, 298, 352, 18}));
  // The badge is the text width plus 16: 60 + 16 = 76.
  EXPECT_EQ(layout.badge, (PanelRect{14, 276, 76, 18}));
  EXPECT_EQ(layout.timer, (PanelRect{14, 228, 352, 40}));
  EXPECT_EQ(layout.paused_box, (PanelRect{14, 176, 352, 40}));
  // Relative to the paused box, not the card: 8 in from each side of 352 by 40.
  EXPECT_EQ(layout.paused_label, (PanelRect{8, 8, 336, 24}));
  // 500 + 16 would be 516, so the width stops at the 352 of the content column.
  EXPECT_EQ(layout_light_break(flags_for(BreakDiscipline::Relaxed, false), 500).badge.width, 352);
}

TEST(LightBreakLayoutTest, AnActivityPauseShowsTheNoticeAndMovesNothing) {
  const LightBreakLayout calm = layout_light_break(flags_for(BreakDiscipline::Balanced, false), 60);
  const LightBreakLayout paused = layout_light_break(flags_for(BreakDiscipline::Balanced, false, true), 60);
  EXPECT_FALSE(calm.paused_box_shown);
  EXPECT_TRUE(paused.paused_box_shown);
  // The notice has room of its own between the progress track, which ends at 170, and the timer,
  // which begins at 228.
  EXPECT_EQ(paused.take_break, calm.take_break);
  EXPECT_EQ(paused.snooze, calm.snooze);
  EXPECT_EQ(paused.timer, calm.timer);
}

TEST(LightBreakLayoutTest, WhatCountsAsLongAndAsPausedByActivity) {
  TimerState timer;
  timer.state = BreakState::LongBreak;
  timer.is_paused = true;
  timer.pause_reason = PauseReason::BreakActivity;
  EXPECT_TRUE(light_break_flags(timer, BreakDiscipline::Strict, false).is_long);
  EXPECT_TRUE(light_break_flags(timer, BreakDiscipline::Strict, false).paused_by_activity);
  timer.pause_reason = PauseReason::Manual;
  EXPECT_FALSE(light_break_flags(timer, BreakDiscipline::Strict, false).paused_by_activity);
  timer.pause_reason = PauseReason::BreakActivity;
  timer.state = BreakState::Working;  // a preview outside a break
  // An activity pause needs three things together: a break state, the paused flag and the activity
  // reason. Here the state is missing.
  EXPECT_FALSE(light_break_flags(timer, BreakDiscipline::Strict, true).paused_by_activity);
  EXPECT_FALSE(light_break_flags(timer, BreakDiscipline::Strict, true).is_long);
}

TEST(LightBreakLayoutTest, ProgressFillAndCountdown) {
  struct Case {
    std::uint32_t remaining, total;
    bool paused;
    double width;
  };
  // The fill is the elapsed share of 344 while running and of 352 while paused: 150 of 300 gives
  // 172 or 176. More remaining than total gives 0 instead of wrapping below zero. With a total of
  // 0, the bar is full once nothing remains and empty otherwise.
  const Case cases[] = {
      {300, 300, false, 0}, {150, 300, false, 172}, {150, 300, true, 176}, {0, 300, false, 344},
      {0, 300, true, 352},  {0, 0, false, 344},     {5, 0, false, 0},      {400, 300, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.remaining << "/" << c.total << (c.paused ? " paused" : ""));
    EXPECT_DOUBLE_EQ(light_break_fill_width(c.remaining, c.total, c.paused), c.width);
  }
  EXPECT_EQ(countdown_text(0), "00:00");
  EXPECT_EQ(countdown_text(59), "00:59");
  EXPECT_EQ(countdown_text(61), "01:01");
  // Minutes are not folded into hours: 4500 / 60 = 75. Two digits are a minimum, so 6000 seconds
  // gives three.
  EXPECT_EQ(countdown_text(4500), "75:00");
  EXPECT_EQ(countdown_text(6000), "100:00");
}

TEST(LightBreakLayoutTest, ToastFractionNeverPassesOne) {
  EXPECT_DOUBLE_EQ(toast_fraction(25, 25), 1.0);
  EXPECT_DOUBLE_EQ(toast_fraction(24, 25), 0.96);
  EXPECT_DOUBLE_EQ(toast_fraction(0, 25), 0.0);
  EXPECT_DOUBLE_EQ(toast_fraction(85, 25), 1.0);
  // A zero total is answered with 0, where a plain 0 / 0 would not be a number.
  EXPECT_DOUBLE_EQ(toast_fraction(0, 0), 0.0);
}

}  // namespace
}  // namespace halcyra
