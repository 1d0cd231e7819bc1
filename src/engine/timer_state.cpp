#include "engine/timer_state.h"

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

float completion_percentage(std::uint32_t elapsed_seconds, std::uint32_t total_seconds) {
  if (total_seconds == 0) {
    return 0.0f;
  }
  return static_cast<float>(elapsed_seconds) / static_cast<float>(total_seconds) * 100.0f;
}

MilestoneFlags& MilestoneFlags::process() {
  static MilestoneFlags flags;
  return flags;
}

const json::RecordSchema<TimerState>& TimerState::json_schema() {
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
