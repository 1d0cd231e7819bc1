#pragma once

// What a settings change reaches in the running program: usage events, page events and the tray
// refresh through the application host, launch at login through its extension, and the global
// shortcuts, the mini panel and the tray menu, which plug in here as the program gains them.

#include <memory>

#include "app/settings_commands.h"
#include "engine/engine_host.h"
#include "shell/extensions/autostart.h"

namespace halcyra {

class ShellSettingsServices final : public SettingsServices {
 public:
  ShellSettingsServices(std::shared_ptr<EngineHost> host, std::shared_ptr<LaunchAtLogin> launch_at_login)
      : m_host(std::move(host)), m_launch_at_login(std::move(launch_at_login)) {}

  void track_event(std::string_view name, nlohmann::json properties) override;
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
  std::shared_ptr<EngineHost> m_host;
  std::shared_ptr<LaunchAtLogin> m_launch_at_login;
};

}  // namespace halcyra
