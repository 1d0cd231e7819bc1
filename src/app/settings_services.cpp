/*
 * Carries out the effects of a settings change in the running program by passing each one on to
 * the application host or, for launch at login, to its extension. Results and errors go back to
 * the caller as they come, with no logging here. The one thing rewritten after construction is the
 * tray record, filled afresh on each request.
 */
#include "app/settings_services.h"

#include <nlohmann/json.hpp>

#include "app/shortcuts.h"

namespace halcyra {

void ShellSettingsServices::track_event(std::string_view name, nlohmann::json properties) {
  m_host->timer_events().track_event(name, std::move(properties));
}

void ShellSettingsServices::track_ordered_event(std::string_view name, nlohmann::ordered_json properties) {
  m_host->timer_events().track_ordered_event(name, std::move(properties));
}

std::expected<void, std::string> ShellSettingsServices::emit_event(std::string_view name,
                                                                   const nlohmann::json& payload) {
  return m_host->timer_events().emit_event(name, payload);
}

std::expected<void, std::string> ShellSettingsServices::update_tray_status() {
  return m_host->timer_events().update_tray_status();
}

TrayMenuItems* ShellSettingsServices::tray_menu() {
  // The language command runs on the main thread, where every tray operation belongs.
  m_tray_items.tray = m_host->shell().state().try_get<TrayState>();
  // The pointer leads into this object, so it lasts no longer than the object does, and the next
  // call refills what it points to.
  return m_tray_items.tray != nullptr ? &m_tray_items : nullptr;
}

std::expected<void, std::string> ShellSettingsServices::enable_launch_at_login() {
  return m_launch_at_login->enable();
}

std::expected<void, std::string> ShellSettingsServices::disable_launch_at_login() {
  return m_launch_at_login->disable();
}

std::expected<std::optional<std::string>, std::string> ShellSettingsServices::normalize_shortcut_input(
    std::optional<std::string> input) {
  // The view points into the by-value parameter, which lives until the call returns. The qualifier
  // is needed because the bare name would find this member.
  return halcyra::normalize_shortcut_input(input ? std::optional<std::string_view>(*input) : std::nullopt);
}

void ShellSettingsServices::register_global_shortcuts(const AppSettings& settings) {
  m_host->register_global_shortcuts(settings);
}

void ShellSettingsServices::sync_mini_panel_window(const AppSettings& settings) {
  m_host->onboarding().sync_mini_panel_window(settings);
}

}  // namespace halcyra
