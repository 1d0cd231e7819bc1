/*
 * Gives the engine's enumerations fixed texts for logs and usage events, copies the timer settings
 * into the scheduler's form, and computes the completed share of a phase. It also holds two
 * function-local statics, the milestone flags and the JSON schema of the snapshot, which are built
 * on first use and then shared by every caller.
 */
#include "engine/timer_state.h"

#include "core/json/record.h"
#include "settings/app_settings.h"

namespace halcyra {

std::string_view log_name(BreakState state) {
  switch (state) {
    case BreakState::Idle:
      return "Idle";
    case BreakState::Working:
      return "Working";
    case BreakState::ShortBreak:
      return "ShortBreak";
    case BreakState::LongBreak:
      return "LongBreak";
    case BreakState::PostureReminder:
      return "PostureReminder";
    case BreakState::PreBreakWarning:
      return "PreBreakWarning";
    case BreakState::DailyLimitReached:
      return "DailyLimitReached";
  }
  // Reached only by a value outside the enumerators, such as one from a cast. Without a default
  // case, compilers can warn when a new enumerator is not handled.
  return "Idle";
}

std::string_view log_name(PauseReason reason) {
  switch (reason) {
    case PauseReason::Manual:
      return "Manual";
    case PauseReason::IdleAuto:
      return "IdleAuto";
    case PauseReason::BreakActivity:
      return "BreakActivity";
  }
  return "Manual";
}

std::string_view source_text(SkipSource source) {
  switch (source) {
    case SkipSource::BreakFullscreen:
      return "break_fullscreen";
    case SkipSource::BreakLight:
      return "break_light";
    case SkipSource::PreBreak:
      return "pre_break";
    case SkipSource::Shortcut:
      return "shortcut";
    case SkipSource::Unknown:
      return "unknown";
  }
  return "unknown";
}

std::string_view kind_text(BreakKind kind) {
  return kind == BreakKind::Long ? "long" : "short";
}

BreakConfig break_config_from(const AppSettings& settings) {
  // The initialisers must follow the order of the members in BreakConfig. A field left out here
  // would silently take its member default, such as 25 work minutes, instead of the user's
  // setting.
  return BreakConfig{
      .work_minutes = settings.work_duration_minutes,
      .short_break_minutes = settings.short_break_minutes,
      .long_break_minutes = settings.long_break_minutes,
      .breaks_until_long = settings.breaks_until_long,
      .posture_minutes = settings.posture_reminder_minutes,
      .posture_flash_ms = settings.posture_flash_duration_ms,
      .pre_break_warning_seconds = settings.pre_break_warning_seconds,
      .posture_enabled = settings.posture_reminder_enabled,
      .pre_break_notification_enabled = settings.pre_break_notification_enabled,
  };
}

float completion_percentage(std::uint32_t elapsed_seconds, std::uint32_t total_seconds) {
  if (total_seconds == 0) {
    return 0.0f;
  }
  // Both operands are converted before dividing: 300 of 1500 seconds gives 20, where integer
  // division would give 0. Nothing caps the result at 100 if elapsed exceeds total.
  return static_cast<float>(elapsed_seconds) / static_cast<float>(total_seconds) * 100.0f;
}

MilestoneFlags& MilestoneFlags::process() {
  // The language initialises this static once even when several threads call first; callers get a
  // reference because atomics cannot be copied.
  static MilestoneFlags flags;
  return flags;
}

const json::RecordSchema<TimerState>& TimerState::json_schema() {
  // The keys are written out separately from the member names, so renaming a member leaves the
  // JSON as it is.
  static const json::RecordSchema<TimerState> schema(
      "TimerState", {
                        json::field("state", &TimerState::state),
                        json::field("remainingSeconds", &TimerState::remaining_seconds),
                        json::field("totalSeconds", &TimerState::total_seconds),
                        json::field("breaksCompleted", &TimerState::breaks_completed),
                        json::field("isPaused", &TimerState::is_paused),
                        json::field("pauseReason", &TimerState::pause_reason),
                    });
  return schema;
}

}  // namespace halcyra
