#pragma once

// What a settings change reaches in the running program: usage events, page events, the tray refresh,
// the global shortcuts and the mini panel through the application host, the tray's menu items through
// its managed record, and launch at login through its extension.

#include <memory>

#include "app/app_host.h"
#include "app/settings_commands.h"
#include "shell/extensions/autostart.h"

namespace halcyra {

class ShellSettingsServices final : public SettingsServices {
 public:
  ShellSettingsServices(std::shared_ptr<AppHost> host, std::shared_ptr<LaunchAtLogin> launch_at_login)
      : m_host(std::move(host)), m_launch_at_login(std::move(launch_at_login)) {}

  void track_event(std::string_view name, nlohmann::json properties) override;
  void track_ordered_event(std::string_view name, nlohmann::ordered_json properties) override;
  std::expected<void, std::string> emit_event(std::string_view name, const nlohmann::json& payload) override;
  std::expected<void, std::string> update_tray_status() override;
  TrayMenuItems* tray_menu() override;
  std::expected<void, std::string> enable_launch_at_login() override;
  std::expected<void, std::string> disable_launch_at_login() override;
  std::expected<std::optional<std::string>, std::string> normalize_shortcut_input(
      std::optional<std::string> input) override;
  void register_global_shortcuts(const AppSettings& settings) override;
  void sync_mini_panel_window(const AppSettings& settings) override;

 private:
  std::shared_ptr<AppHost> m_host;
  std::shared_ptr<LaunchAtLogin> m_launch_at_login;
  // The tray's items as the language change retitles them; none while there is no tray.
  TrayStateItems m_tray_items;
};

}  // namespace halcyra
