#pragma once

// What the tray shows, computed from a reading of the running program and nothing else: the time to the
// next short and long break, the posture line, the time worked today, the clock-out line, the meeting
// line, the texts of the Pause/Resume and No Interruptions items and the short title next to the icon.
// Applying it to the menu is the tray's (app/tray.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/timer_state.h"

namespace halcyra {

class LocaleTexts;

// The seconds until the next break of `target` starts, or the seconds left in it when the running break
// is of that kind; none when the timer is idle, the daily limit was reached, or no such break comes within
// 100 phases. Sums stop at the largest 32-bit value.
std::optional<std::uint32_t> seconds_until_next_break(const TimerState& state, const BreakConfig& config,
                                                      BreakKind target);

// "Short 4:09", "Largo 75:00": the kind's compact label, the whole minutes and two-digit seconds.
std::string compact_break_label(std::string_view locale, BreakKind kind, std::uint32_t seconds);

// "8h 5m": whole hours (not capped) and the remaining whole minutes.
std::string hours_minutes_text(std::uint64_t seconds);

// Seconds left before clocking out: the daily limit (hours, single precision) less the time worked, never
// below 0, stopping at the largest 32-bit value.
std::uint32_t clock_out_seconds_left(float daily_limit_hours, std::uint64_t worked_seconds);

// A reading of the running program, taken by the tray refresh.
struct TrayReading {
  TimerState timer;
  BreakConfig config;
  std::string locale;
  bool daily_limit_enabled = false;
  float daily_limit_hours = 8.0f;
  // None while posture reminders are off or no work period runs.
  std::optional<std::uint32_t> posture_remaining;
  std::uint64_t worked_today_seconds = 0;
  bool in_meeting = false;
  bool no_interruptions = false;
};

struct TrayStatus {
  bool in_meeting = false;
  std::string meeting_line;  // the line's text while in a meeting
  std::string short_line;
  std::string long_line;
  std::string posture_line;
  std::string work_today_line;
  std::string clock_out_line;  // empty: no clock-out line
  // None when there was nothing to read: the two items keep their texts.
  std::optional<std::string> pause_resume_text;
  std::optional<std::string> no_interruptions_text;
  std::string title;  // empty: no text next to the icon

  bool operator==(const TrayStatus&) const = default;
};

// The whole status. Without a reading (the program's state does not exist yet) the four lines read "-",
// there is no meeting, clock-out line or title, and the two action texts are left alone.
TrayStatus compute_tray_status(const std::optional<TrayReading>& reading);

}  // namespace halcyra
