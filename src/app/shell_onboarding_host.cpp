// The onboarding commands' host in the running program.

#include "app/shell_onboarding_host.h"

#include "app/app_state.h"
#include "app/tray.h"
#include "core/log.h"

namespace halcyra {

std::expected<void, std::string> ShellOnboardingHost::emit_event(std::string_view name,
                                                                 const nlohmann::json& payload) {
  return m_engine.emit_event(name, payload);
}

std::expected<void, std::string> ShellOnboardingHost::update_tray_status() {
  return m_engine.update_tray_status();
}

std::expected<void, std::string> ShellOnboardingHost::retitle_tray_items(std::string_view locale) {
  // Read on the calling thread before the hop, so the main-thread step carries a plain bool. A
  // timer state that is not known counts as not paused.
  const bool paused = m_presentation.timer_state()
                          .transform([](const TimerState& state) { return state.is_paused; })
                          .value_or(false);
  // The closure holds its own copy of the locale, so it does not depend on the text behind the
  // caller's view.
  return run_on_main_thread_with_result(
      m_shell,
      [&shell = m_shell, locale = std::string(locale), paused]() -> std::expected<void, std::string> {
        TrayStateItems items;
        items.tray = shell.state().try_get<TrayState>();
        // No tray counts as success, because there is nothing to retitle.
        if (items.tray == nullptr) {
          return {};
        }
        return halcyra::retitle_tray_items(items, locale, paused);
      });
}

std::expected<bool, std::string> ShellOnboardingHost::destroy_onboarding_window() {
  // Lookup and destroy share one main-thread turn. The step itself reports no error, so an error
  // from this method means that the hop failed; false means that there was no such window.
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
  // The tray's own menu, not a copy: its items, texts, states and actions are the tray's at every click.
  auto tray_menu = [&shell = m_shell](const ContextMenuRequest& request) {
    // Looked up at each click through the shell, so a panel made before the tray gets a working
    // menu once the tray exists. False tells the panel that no menu was opened.
    auto tray = shell.state().try_get<TrayState>();
    if (tray == nullptr) {
      return false;
    }
    if (auto opened = tray->icon->popup_menu(request.toolkit_event); !opened) {
      log::warn(log::kLibTarget, "Failed to open the tray menu from the mini panel",
                {{"error", opened.error()}});
      return false;
    }
    log::debug(log::kLibTarget, "Opened the tray menu from the mini panel");
    return true;
  };
  // The qualifier is needed: without it the name finds this class's own one-argument member and
  // the call does not compile.
  halcyra::sync_mini_panel_window(m_shell, settings, mini_panel_desktop().rule(), std::move(tray_menu));
}

void ShellOnboardingHost::set_mini_panel_desktop(MiniPanelDesktop desktop) {
  // These are two separate stores, so a reader between them could see a mixed pair; hence the rule
  // that this comes before the first sync.
  m_gnome = desktop.gnome;
  m_tray_host = desktop.tray_host;
}

MiniPanelDesktop ShellOnboardingHost::mini_panel_desktop() const {
  return MiniPanelDesktop{m_gnome.load(), m_tray_host.load()};
}

void ShellOnboardingHost::tray_host_changed(bool present) {
  // The old rule must be worked out before the store below. Taken after it, both rules would be
  // equal and the panel would not follow the change.
  const MiniPanelRule before = mini_panel_desktop().rule();
  m_tray_host = present;
  const MiniPanelDesktop desktop = mini_panel_desktop();
  log::info(log::kLibTarget, present ? "A tray host appeared" : "The tray host went away",
            {{"is_gnome", desktop.gnome}});
  // Sent even when the rule comes out the same, and a failed send does not keep the panel from
  // being brought in line.
  if (auto sent = m_engine.emit_event(kMiniPanelRuleChangedEvent, mini_panel_rule_json(desktop)); !sent) {
    log::warn(log::kLibTarget, "Failed to emit mini-panel-rule-changed", {{"error", sent.error()}});
  }
  if (desktop.rule() == before) {
    return;
  }
  // Before onboarding is done there is no panel; finishing it opens the panel by the rule of that moment.
  auto state = m_shell.state().try_get<AppState>();
  if (state == nullptr) {
    return;
  }
  const AppSettings settings = state->current_settings();
  if (settings.onboarding_completed) {
    sync_mini_panel_window(settings);
  }
}

}  // namespace halcyra
