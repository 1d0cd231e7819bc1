#include "app/settings_services.h"

#include "core/log.h"
#include "core/text.h"

namespace halcyra {
namespace {

constexpr std::string_view kLog = "halcyra_lib";

}  // namespace

void ShellSettingsServices::track_event(std::string_view name, nlohmann::json properties) {
  m_host->track_event(name, std::move(properties));
}

std::expected<void, std::string> ShellSettingsServices::emit_event(std::string_view name,
                                                                   const nlohmann::json& payload) {
  return m_host->emit_event(name, payload);
}

std::expected<void, std::string> ShellSettingsServices::update_tray_status() { return m_host->update_tray_status(); }

TrayMenuItems* ShellSettingsServices::tray_menu() {
  // FIXME: the tray's menu items plug in here once the program has a tray; until then there is none.
  return nullptr;
}

std::expected<void, std::string> ShellSettingsServices::enable_launch_at_login() {
  return m_launch_at_login->enable();
}

std::expected<void, std::string> ShellSettingsServices::disable_launch_at_login() {
  return m_launch_at_login->disable();
}

std::expected<std::optional<std::string>, std::string> ShellSettingsServices::normalize_shortcut_input(
    std::optional<std::string> input) {
  // FIXME: the global-shortcut extension's own check (its shortcut parser) replaces this once the
  // program has the extension; until then a text with a "+" passes as it is.
  if (!input) {
    return std::nullopt;
  }
  const std::string_view trimmed = trim(*input);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  if (trimmed.find('+') == std::string_view::npos) {
    return std::unexpected(std::string("Shortcut must include at least one modifier key"));
  }
  return std::string(trimmed);
}

void ShellSettingsServices::register_global_shortcuts(const AppSettings& settings) {
  // FIXME: the global shortcuts are registered here once the program has them.
  log::debug(kLog, "Global shortcuts are not part of this build yet",
             {{"shortcuts_enabled", settings.shortcuts_enabled}});
}

void ShellSettingsServices::sync_mini_panel_window(const AppSettings& settings) {
  // FIXME: the mini panel is opened or closed here once the program has it.
  log::debug(kLog, "Break presentation is not part of this build yet",
             {{"operation", "sync_mini_panel_window"}, {"mini_panel_enabled", settings.mini_panel_enabled}});
}

}  // namespace halcyra
