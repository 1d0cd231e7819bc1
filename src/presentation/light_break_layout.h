#pragma once

// The state-dependent part of the light-break panel, as pure functions: which actions the discipline
// offers, where every view of the card goes, the countdown text and the progress bar's fill. Frames are
// measured from the card's bottom-left corner (380 x 330).

#include <cstdint>
#include <optional>
#include <string>

#include "engine/timer_state.h"
#include "platform/panels.h"
#include "settings/app_settings.h"

namespace halcyra {

struct LightBreakFlags {
  bool is_long = false;
  bool paused_by_activity = false;
  bool can_snooze = false;
  bool can_skip = false;
  bool strict = false;
  bool preview = false;

  bool operator==(const LightBreakFlags&) const = default;
};

LightBreakFlags light_break_flags(const TimerState& timer, BreakDiscipline discipline, bool preview);

struct LightBreakLayout {
  platform::PanelRect title;
  platform::PanelRect badge;
  platform::PanelRect timer;
  platform::PanelRect paused_box;
  platform::PanelRect paused_label;  // inside the paused box
  platform::PanelRect progress_track;
  platform::PanelRect take_break;
  // Views that are not in the action stack keep the frame they had; only their visibility changes.
  std::optional<platform::PanelRect> snooze;
  std::optional<platform::PanelRect> skip;
  std::optional<platform::PanelRect> strict_notice;
  std::optional<platform::PanelRect> close_preview_bottom;
  std::optional<platform::PanelRect> close_preview_top;

  bool paused_box_shown = false;
  bool snooze_shown = false;
  bool skip_shown = false;
  bool strict_shown = false;
  bool close_preview_shown = false;
};

// `badge_text_width` is the badge label's width fitted to its text.
LightBreakLayout layout_light_break(const LightBreakFlags& flags, double badge_text_width);

// Whole minutes and seconds, each at least two digits ("00:59", "75:00"); minutes are not capped.
std::string countdown_text(std::uint32_t seconds);

// The light-break progress fill: the share of the break that has passed, over 344 (352 while paused by
// activity) points; a total of 0 counts as 1.
double light_break_fill_width(std::uint32_t remaining_seconds, std::uint32_t total_seconds,
                              bool paused_by_activity);

// The pre-break toast's remaining share, at most 1; a total of 0 counts as 1.
double toast_fraction(std::uint32_t remaining_seconds, std::uint32_t total_seconds);

}  // namespace halcyra
