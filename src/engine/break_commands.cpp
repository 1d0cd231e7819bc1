#include "engine/break_commands.h"

#include <optional>

#include "engine/break_scheduler.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"

namespace halcyra {
namespace {

// The gates decide on a fresh copy of the settings, taken under the manager's lock and released at once.
BreakDiscipline current_discipline(EngineState& state) {
  return state.settings_manager->lock()->get_settings().break_discipline;
}

std::unexpected<std::string> refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace

std::expected<void, std::string> skip_break_internal(EngineState& state, EngineHost& host) {
  if (current_discipline(state) != BreakDiscipline::Relaxed) {
    return refuse(kSkipNotAllowed);
  }
  // The scheduler answers what it gave up in the same step as the skip, so a break that ends or starts
  // at that moment is recorded once, with its own kind.
  std::optional<SkippedBreak> skipped = state.scheduler->skip(SkipSource::Unknown);
  if (skipped && state.statistics) {
    state.statistics->record_break(skipped->kind == BreakKind::Long ? BreakType::Long : BreakType::Short,
                                   BreakOutcome::Skipped);
  }
  // Hiding never fails from the caller's point of view: the surfaces may simply not be there.
  (void)host.hide_prebreak_ui();
  host.post_hide_light_break_panel();
  return {};
}

std::expected<void, std::string> postpone_break(EngineState& state, EngineHost& host, std::uint32_t seconds) {
  if (current_discipline(state) == BreakDiscipline::Strict) {
    return refuse(kPostponeNotAllowed);
  }
  if (auto postponed = state.scheduler->postpone_current_work(seconds); !postponed) {
    return postponed;
  }
  (void)host.hide_prebreak_ui();
  return {};
}

std::expected<void, std::string> snooze_break(EngineState& state, EngineHost& host, std::uint32_t seconds) {
  if (current_discipline(state) == BreakDiscipline::Strict) {
    return refuse(kSnoozeNotAllowed);
  }
  (void)host.hide_break_overlay_windows();
  return state.scheduler->snooze_current_break(seconds);
}

std::expected<void, std::string> snooze_light_break(EngineState& state, EngineHost& host) {
  AppSettings settings = state.settings_manager->lock()->get_settings();
  if (settings.break_discipline == BreakDiscipline::Strict) {
    return refuse(kSnoozeNotAllowed);
  }
  if (auto hidden = host.hide_light_break_panel_and_wait(); !hidden) {
    return hidden;
  }
  // The minutes are not bounded by the settings check; the product stops at the largest 32-bit value.
  return state.scheduler->snooze_current_break(minutes_to_seconds(settings.snooze_duration_minutes));
}

void toggle_pause(EngineState& state) {
  if (state.scheduler->get_state().is_paused) {
    state.scheduler->resume();
  } else {
    state.scheduler->pause_with_reason(PauseReason::Manual);
  }
}

}  // namespace halcyra
