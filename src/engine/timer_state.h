#pragma once

// The vocabulary of the break engine: the timer snapshot that every part of the program reads, its two
// enumerations, the scheduler's copy of the timer settings, where a skip came from, and the few rules of
// arithmetic that every timer operation shares.

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/json/declare.h"

namespace halcyra {

// Log target of the engine's own records.
inline constexpr std::string_view kEngineLogTarget = "halcyra_lib";

enum class BreakState : std::uint8_t {
  Idle,
  Working,
  ShortBreak,
  LongBreak,
  PostureReminder,  // one-off marker, never the stored state
  PreBreakWarning,  // one-off marker, never the stored state
  DailyLimitReached,
};

enum class PauseReason : std::uint8_t {
  Manual,
  IdleAuto,
  BreakActivity,
};

// Where a skip request came from; reported with the skip's usage events, never stored or shown.
enum class SkipSource : std::uint8_t {
  BreakFullscreen,
  BreakLight,
  PreBreak,
  Shortcut,
  Unknown,
};

// Which kind of break a work phase leads to.
enum class BreakKind : std::uint8_t { Short, Long };

// How a new work phase treats the seconds counted towards the next posture reminder.
enum class PostureCount : std::uint8_t { Reset, Keep };

// The names that log fields show ("ShortBreak", "IdleAuto").
std::string_view log_name(BreakState state);
std::string_view log_name(PauseReason reason);
// "break_fullscreen", "break_light", "pre_break", "shortcut", "unknown".
std::string_view source_text(SkipSource source);
// "short" or "long".
std::string_view kind_text(BreakKind kind);

struct TimerState {
  BreakState state = BreakState::Idle;
  std::uint32_t remaining_seconds = 0;
  std::uint32_t total_seconds = 0;
  std::uint32_t breaks_completed = 0;
  bool is_paused = false;
  // Only meaningful while `is_paused`; a stop, a snooze or the working-hours resume leave an old one.
  std::optional<PauseReason> pause_reason;

  bool is_break() const { return state == BreakState::ShortBreak || state == BreakState::LongBreak; }
  // Seconds already spent in the phase, never below 0.
  std::uint32_t elapsed_seconds() const {
    return total_seconds > remaining_seconds ? total_seconds - remaining_seconds : 0;
  }

  bool operator==(const TimerState&) const = default;
  static const json::RecordSchema<TimerState>& json_schema();
};

// The scheduler's own copy of the timer settings, replaced whole. The member defaults are those of the
// default settings.
struct BreakConfig {
  std::uint32_t work_minutes = 25;
  std::uint32_t short_break_minutes = 5;
  std::uint32_t long_break_minutes = 15;
  std::uint32_t breaks_until_long = 4;
  std::uint32_t posture_minutes = 10;
  std::uint32_t posture_flash_ms = 600;
  std::uint32_t pre_break_warning_seconds = 25;
  bool posture_enabled = true;
  bool pre_break_notification_enabled = true;

  bool operator==(const BreakConfig&) const = default;
};

struct AppSettings;

// The nine timer settings, field for field, as the set-up steps, the settings update and the onboarding
// hand them to the scheduler.
BreakConfig break_config_from(const AppSettings& settings);

// The coming break is long when `breaks_until_long` is not 0 and the break about to be counted
// (`breaks_completed` + 1) is a multiple of it. The sum is taken in 64 bits so that a count at its maximum
// does not wrap to 0 and turn every later break long.
constexpr BreakKind coming_break_kind(std::uint32_t breaks_completed, std::uint32_t breaks_until_long) {
  if (breaks_until_long == 0) {
    return BreakKind::Short;
  }
  return (static_cast<std::uint64_t>(breaks_completed) + 1) % breaks_until_long == 0 ? BreakKind::Long
                                                                                     : BreakKind::Short;
}

// Minutes as seconds and sums of durations stop at the largest 32-bit value instead of wrapping: the
// settings file is not range-checked, and a wrapped product would turn a very long phase into a very short
// one.
constexpr std::uint32_t saturate_u32(std::uint64_t value) {
  return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(value);
}
constexpr std::uint32_t minutes_to_seconds(std::uint32_t minutes) {
  return saturate_u32(static_cast<std::uint64_t>(minutes) * 60);
}
constexpr std::uint32_t saturating_add_u32(std::uint32_t a, std::uint32_t b) {
  return saturate_u32(static_cast<std::uint64_t>(a) + b);
}

// Elapsed seconds of a phase as a share of its total, in percent, in single precision; 0 for an empty
// phase.
float completion_percentage(std::uint32_t elapsed_seconds, std::uint32_t total_seconds);

// The two once-per-process onboarding milestones. Each is read and then set as two separate atomic
// steps; whichever thread first finds it false sets it and reports the milestone. Tests hand the scheduler
// a fresh set instead of the process-wide one.
struct MilestoneFlags {
  std::atomic<bool> FIRST_WORK_STARTED{false};
  std::atomic<bool> FIRST_POMODORO_COMPLETED{false};

  static MilestoneFlags& process();
};

namespace json {
template <>
struct EnumTraits<BreakState> {
  static constexpr std::string_view type_name = "BreakState";
  static constexpr std::array<std::string_view, 7> names{"idle",
                                                         "working",
                                                         "shortBreak",
                                                         "longBreak",
                                                         "postureReminder",
                                                         "preBreakWarning",
                                                         "dailyLimitReached"};
};
template <>
struct EnumTraits<PauseReason> {
  static constexpr std::string_view type_name = "PauseReason";
  static constexpr std::array<std::string_view, 3> names{"manual", "idleAuto", "breakActivity"};
};
}  // namespace json

}  // namespace halcyra
