#pragma once

// The commands through which the pages read and change the settings: "get_settings", "get_locale",
// "set_locale" and "update_settings". A change is stored through the settings manager first; only a
// stored change is handed to the running services (launch at login, the break scheduler, the idle
// monitor, the meeting detector, the global shortcuts, the mini panel and the tray), announced to the
// pages and reported as a usage event. A refused change touches nothing.

#include <array>
#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/tray.h"
#include "core/command_types.h"
#include "settings/app_settings.h"

namespace halcyra {

// The services outside the managed state that a settings change reaches. The running program's is the
// window shell with its extensions (app/settings_services.h); tests record the calls.
class SettingsServices {
 public:
  virtual ~SettingsServices() = default;

  virtual void track_event(std::string_view name, nlohmann::json properties) = 0;
  // For "settings_update", whose properties keep the order they are listed in.
  virtual void track_ordered_event(std::string_view name, nlohmann::ordered_json properties) = 0;
  // Sends an event to every page.
  virtual std::expected<void, std::string> emit_event(std::string_view name,
                                                      const nlohmann::json& payload) = 0;
  // Recomputes the tray's lines, its labels and the title in the stored language.
  virtual std::expected<void, std::string> update_tray_status() = 0;
  // The tray menu, or null while there is no tray (building it failed and its retry is pending).
  virtual TrayMenuItems* tray_menu() = 0;

  virtual std::expected<void, std::string> enable_launch_at_login() = 0;
  virtual std::expected<void, std::string> disable_launch_at_login() = 0;

  // A shortcut text as it may be stored: none for no text or a blank one, otherwise the trimmed text,
  // or the refusal of a text that is no key combination.
  virtual std::expected<std::optional<std::string>, std::string> normalize_shortcut_input(
      std::optional<std::string> input) = 0;
  // Replaces every registered global shortcut by those of the settings; failures are only logged.
  virtual void register_global_shortcuts(const AppSettings& settings) = 0;
  // Opens, keeps or closes the mini panel as the settings say; failures are only logged.
  virtual void sync_mini_panel_window(const AppSettings& settings) = 0;
};

// The four shortcut fields in their fixed order, with the ids the duplicate refusal names them by.
struct ShortcutField {
  std::string_view id;
  std::optional<std::string> AppSettings::*member;
};
inline constexpr std::array<ShortcutField, 4> kShortcutFields{{
    {"pause_resume", &AppSettings::shortcut_pause_resume},
    {"skip_break", &AppSettings::shortcut_skip_break},
    {"open_settings", &AppSettings::shortcut_open_settings},
    {"no_interruptions", &AppSettings::shortcut_no_interruptions},
}};

// Refuses settings in which two shortcut fields hold the same key combination (the same modifiers and
// key, however they are spelt), naming the later field's text and the earlier field.
std::expected<void, std::string> check_duplicate_shortcuts(const AppSettings& settings);

// The properties of the usage event "settings_update".
nlohmann::ordered_json settings_update_properties(const AppSettings& settings);

void register_settings_commands(CommandRegistry& registry, std::shared_ptr<SettingsServices> services);

}  // namespace halcyra
