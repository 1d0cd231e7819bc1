/*
 * Computes what the light-break card shows and where, without touching a window. Timer state and
 * discipline are first reduced to flags, and the layout then stacks the actions those flags allow
 * and places the progress track above them. The remaining functions turn seconds into the
 * countdown text and the bar shares.
 */
#include "presentation/light_break_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace halcyra {

using platform::PanelRect;

LightBreakFlags light_break_flags(const TimerState& timer, BreakDiscipline discipline, bool preview) {
  LightBreakFlags flags;
  flags.is_long = timer.state == BreakState::LongBreak;
  flags.paused_by_activity =
      timer.is_break() && timer.is_paused && timer.pause_reason == PauseReason::BreakActivity;
  // Balanced offers snooze but no skip; Strict offers neither and gets the notice instead.
  flags.can_snooze = discipline == BreakDiscipline::Relaxed || discipline == BreakDiscipline::Balanced;
  flags.can_skip = discipline == BreakDiscipline::Relaxed;
  flags.strict = discipline == BreakDiscipline::Strict;
  flags.preview = preview;
  return flags;
}

LightBreakLayout layout_light_break(const LightBreakFlags& flags, double badge_text_width) {
  LightBreakLayout layout;
  layout.title = {14, 298, 352, 18};
  layout.badge = {14, 276, std::min(badge_text_width + 16, 352.0), 18};
  layout.timer = {14, 228, 352, 40};
  layout.paused_box = {14, 176, 352, 40};
  layout.paused_label = {8, 8, 336, 24};
  if (flags.preview) {
    layout.close_preview_top = PanelRect{256, 294, 110, 22};
  }

  // The action stack, from the top: which items there are and how high each one is.
  struct Item {
    // Points at the layout's own field, so the loop below fills it directly. Actions left out of
    // the stack keep an empty frame.
    std::optional<PanelRect>* frame;
    double height;
  };
  // take_break is not optional in the layout, so its frame is collected here and copied after the
  // loop, which is sure to set it as the first item.
  std::optional<PanelRect> take;
  // At most four slots are used, since the strict notice never appears together with snooze or
  // skip. A new action must still fit the array.
  std::array<Item, 5> items{};
  std::size_t count = 0;
  items[count++] = {&take, 36};
  if (flags.can_snooze) {
    items[count++] = {&layout.snooze, 34};
  }
  if (flags.can_skip) {
    items[count++] = {&layout.skip, 24};
  }
  if (flags.strict) {
    items[count++] = {&layout.strict_notice, 24};
  }
  if (flags.preview) {
    items[count++] = {&layout.close_preview_bottom, 24};
  }
  // Gaps of 6 lie between items only. Relaxed without preview gives 36 + 34 + 24 + 12 = 106.
  double stack_height = 6.0 * static_cast<double>(count - 1);
  for (std::size_t i = 0; i < count; ++i) {
    stack_height += items[i].height;
  }
  // The stack's top stays at 159 until its height passes 145; beyond that the bottom is held at 14
  // and the top rises. A height of 106 puts the bottom at 53.
  const double bottom = std::max(159.0 - stack_height, 14.0);
  const double top = bottom + stack_height;
  double next_top = top;
  for (std::size_t i = 0; i < count; ++i) {
    *items[i].frame = PanelRect{14, next_top - items[i].height, 352, items[i].height};
    // For that stack the items start at 123, 83 and 53, the last one meeting the computed bottom.
    next_top -= items[i].height + 6;
  }
  layout.take_break = *take;
  layout.progress_track = {14, top + 8, 352, 3};

  layout.paused_box_shown = flags.paused_by_activity;
  layout.snooze_shown = flags.can_snooze;
  layout.skip_shown = flags.can_skip;
  layout.strict_shown = flags.strict;
  layout.close_preview_shown = flags.preview;
  return layout;
}

std::string countdown_text(std::uint32_t seconds) {
  return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

double light_break_fill_width(std::uint32_t remaining_seconds, std::uint32_t total_seconds,
                              bool paused_by_activity) {
  const double total = total_seconds == 0 ? 1.0 : static_cast<double>(total_seconds);
  // The subtraction is done in doubles because unsigned values would wrap when more remains than
  // the total; here that clamps to 0. With 15 of 20 seconds left the share is 0.25, or 86 of 344
  // points.
  const double fraction = std::clamp((total - static_cast<double>(remaining_seconds)) / total, 0.0, 1.0);
  return std::max(fraction * (paused_by_activity ? 352.0 : 344.0), 0.0);
}

double toast_fraction(std::uint32_t remaining_seconds, std::uint32_t total_seconds) {
  const double total = total_seconds == 0 ? 1.0 : static_cast<double>(total_seconds);
  // This share shrinks as time passes, unlike the fill above. It needs no lower bound, as both
  // inputs are unsigned.
  return std::min(1.0, static_cast<double>(remaining_seconds) / total);
}

}  // namespace halcyra
