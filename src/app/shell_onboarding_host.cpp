// The onboarding commands' host in the running program.

#include "app/shell_onboarding_host.h"

#include "app/tray.h"

namespace halcyra {

std::expected<void, std::string> ShellOnboardingHost::emit_event(std::string_view name,
                                                                 const nlohmann::json& payload) {
  return m_engine.emit_event(name, payload);
}

std::expected<void, std::string> ShellOnboardingHost::update_tray_status() {
  return m_engine.update_tray_status();
}

std::expected<void, std::string> ShellOnboardingHost::retitle_tray_items(std::string_view locale) {
  const bool paused = m_presentation.timer_state()
                          .transform([](const TimerState& state) { return state.is_paused; })
                          .value_or(false);
  return run_on_main_thread_with_result(
      m_shell,
      [&shell = m_shell, locale = std::string(locale), paused]() -> std::expected<void, std::string> {
        TrayStateItems items;
        items.tray = shell.state().try_get<TrayState>();
        if (items.tray == nullptr) {
          return {};
        }
        return halcyra::retitle_tray_items(items, locale, paused);
      });
}

std::expected<bool, std::string> ShellOnboardingHost::destroy_onboarding_window() {
  return run_on_main_thread_with_result(m_shell, [this]() -> std::expected<bool, std::string> {
    Window* window = m_shell.window("onboarding");
    if (window == nullptr) {
      return false;
    }
    // A destroy skips the close request, which the window's guard would refuse.
    window->destroy();
    return true;
  });
}

void ShellOnboardingHost::sync_mini_panel_window(const AppSettings& settings) {
  halcyra::sync_mini_panel_window(m_shell, settings, m_mini_panel_rule.load());
}

}  // namespace halcyra
