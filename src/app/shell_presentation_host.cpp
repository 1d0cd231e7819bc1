// The break presentation's host in the running program.

#include "app/shell_presentation_host.h"

#include "app/app_state.h"
#include "engine/break_scheduler.h"
#include "settings/settings_manager.h"

namespace halcyra {

std::optional<AppSettings> ShellPresentationHost::settings() {
  auto state = m_shell.state().try_get<AppState>();
  // Before the application state is placed, or while it has no settings manager, the answer is
  // empty and the caller chooses its own fallback.
  if (state == nullptr || state->settings_manager == nullptr) {
    return std::nullopt;
  }
  // The lock is a temporary that lasts to the end of this statement, so the settings are copied
  // into the result before it is released.
  return state->settings_manager->lock()->get_settings();
}

std::optional<TimerState> ShellPresentationHost::timer_state() {
  auto state = m_shell.state().try_get<AppState>();
  if (state == nullptr || state->scheduler == nullptr) {
    return std::nullopt;
  }
  return state->scheduler->get_state();
}

std::expected<void, std::string> ShellPresentationHost::show_light_break_preview_and_wait(
    LightBreakPosition position, const TimerState& state, const AppSettings& settings) {
  // The last argument, true, asks for the preview form; the timer-event host passes false for a
  // real break.
  return m_panels.show_light_break_and_wait(position, state, settings, true);
}

std::expected<void, std::string> ShellPresentationHost::hide_light_break_panel_and_wait() {
  return m_panels.hide_light_break_and_wait();
}

}  // namespace halcyra
