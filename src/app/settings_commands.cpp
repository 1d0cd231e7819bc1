/*
 * Serves the commands with which the pages read and change the settings. A change is stored first
 * and handed to the running parts, such as the scheduler, the tray and the shortcuts, only when
 * storing succeeded. An error up to that point is the command's reply, and nothing has been
 * applied; a later failure of the tray, the locale event or launch at login is only logged,
 * because the new settings are already in force.
 */
#include "app/settings_commands.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "core/commands.h"
#include "core/log.h"
#include "engine/break_scheduler.h"
#include "i18n/translate.h"
#include "presence/idle_monitor.h"
#include "presence/meeting_detector.h"
#include "settings/settings_manager.h"
#include "shell/extensions/global_shortcut.h"

namespace halcyra {
namespace {

// The lock lasts for this one statement, so the callers' later steps run without holding the
// settings.
std::expected<void, std::string> store_settings(AppState& state, AppSettings settings) {
  return state.settings_manager->lock()->update_settings(std::move(settings));
}

// Rewrites the shortcuts in place, one field after the other. After an error some fields are
// already rewritten and the failing one may have been moved from, so the caller has to drop
// `settings`, as update_settings does by returning.
std::expected<void, std::string> prepare_shortcuts(SettingsServices& services, AppSettings& settings) {
  for (const auto& field : kShortcutFields) {
    auto normalized = services.normalize_shortcut_input(std::move(settings.*field.member));
    if (!normalized) {
      return std::unexpected(normalized.error());
    }
    settings.*field.member = std::move(*normalized);
  }
  return {};
}

CommandReply set_locale(SettingsServices& services, AppState& state, std::string locale) {
  AppSettings settings = state.current_settings();
  // Any tag is stored as given, as "update_settings" stores it; the pages and the native texts each fall
  // back to English for a tag they have no texts for. The settings check refuses only text longer than
  // any tag.
  settings.locale = locale;
  if (auto stored = store_settings(state, std::move(settings)); !stored) {
    return std::unexpected(stored.error());
  }

  services.track_event("locale_change", {{"locale", locale}});
  // Null means there is no tray to retitle. The pause state is needed because one of the fixed
  // items reads Pause or Resume depending on it.
  if (TrayMenuItems* tray = services.tray_menu()) {
    if (auto done = retitle_tray_items(*tray, locale, state.scheduler->get_state().is_paused); !done) {
      log::warn(log::kLibTarget, "Failed to update tray static labels after locale change",
                {{"error", done.error()}});
    }
  }
  if (auto done = services.update_tray_status(); !done) {
    log::warn(log::kLibTarget, "Failed to update tray status after locale change", {{"error", done.error()}});
  }
  if (auto done = services.emit_event("locale-changed", locale); !done) {
    log::warn(log::kLibTarget, "Failed to emit locale-changed", {{"error", done.error()}});
  }
  return reply_null();
}

// The order of the first three steps matters: duplicates are looked for in the normalized
// shortcuts, and both checks come before storing, so that a refused shortcut leaves the stored
// settings as they were.
CommandReply update_settings(SettingsServices& services, AppState& state, AppSettings settings) {
  if (auto prepared = prepare_shortcuts(services, settings); !prepared) {
    return std::unexpected(prepared.error());
  }
  if (auto unique = check_duplicate_shortcuts(settings); !unique) {
    return std::unexpected(unique.error());
  }
  // Stores a copy, since every step below still reads `settings`.
  if (auto stored = store_settings(state, settings); !stored) {
    return std::unexpected(stored.error());
  }

  // Every update switches launch at login, changed or not, so that an entry removed or added behind
  // the program's back follows the setting again.
  auto autostart =
      settings.autostart_enabled ? services.enable_launch_at_login() : services.disable_launch_at_login();
  // The reply stays a success: the setting is stored, and the next update tries the switch again.
  if (!autostart) {
    log::warn(log::kLibTarget, "Failed to update autostart state", {{"error", autostart.error()}});
  }

  state.scheduler->update_config(break_config_from(settings));
  state.scheduler->update_working_hours(settings.working_hours);
  // There may be no idle monitor; the stored settings then have nothing to be handed to here.
  if (state.idle_monitor) {
    state.idle_monitor->update_config(idle_config_from(settings));
  }
  state.meeting_detector->update_config(meeting_detector_config_from(settings));

  services.register_global_shortcuts(settings);
  services.sync_mini_panel_window(settings);

  services.track_ordered_event("settings_update", settings_update_properties(settings));
  return reply_null();
}

}  // namespace

std::expected<void, std::string> check_duplicate_shortcuts(const AppSettings& settings) {
  // Keyed by what the desktop grabs, so that two spellings of the same keys ("Ctrl+Shift+S" from the
  // recorder, "CmdOrCtrl+Shift+S" from the defaults) collide here rather than leave the second action
  // without a shortcut when it is registered. A text that does not parse keys by itself.
  std::map<std::string, std::string_view, std::less<>> seen;
  for (const auto& field : kShortcutFields) {
    const auto& text = settings.*field.member;
    // An action without a shortcut takes part in no comparison, so several of them may be unset at
    // once.
    if (!text) {
      continue;
    }
    auto accelerator = parse_accelerator(*text);
    // The newline sets a text that does not parse apart from the parsed combinations. Two such
    // texts that are equal still collide, while "foo" and "Foo" do not.
    std::string combination = accelerator ? accelerator->gtk_text() : "\n" + *text;
    // The field that comes first in kShortcutFields keeps the combination. The error quotes the
    // later field's text as the user gave it after normalizing, and names the earlier field by its
    // id.
    if (auto earlier = seen.find(combination); earlier != seen.end()) {
      return std::unexpected(
          fmt::format("Shortcut \"{}\" is already assigned to {}. Choose a different combination.", *text,
                      earlier->second));
    }
    seen.emplace(std::move(combination), field.id);
  }
  return {};
}

// Each entry is a pair that starts with a string, which is what makes the JSON library build an
// object here and not an array; ordered_json keeps the entries in this order. Of the background
// picture only its presence is given, so its path does not enter the event.
nlohmann::ordered_json settings_update_properties(const AppSettings& s) {
  return {
      {"work_duration_minutes", s.work_duration_minutes},
      {"short_break_minutes", s.short_break_minutes},
      {"long_break_minutes", s.long_break_minutes},
      {"breaks_until_long", s.breaks_until_long},
      {"posture_reminder_minutes", s.posture_reminder_minutes},
      {"posture_reminder_enabled", s.posture_reminder_enabled},
      {"posture_flash_duration_ms", s.posture_flash_duration_ms},
      {"pre_break_warning_seconds", s.pre_break_warning_seconds},
      {"pre_break_notification_enabled", s.pre_break_notification_enabled},
      {"cursor_badge_enabled", s.cursor_badge_enabled},
      {"autostart_enabled", s.autostart_enabled},
      {"theme", s.theme},
      {"has_custom_background", s.custom_background_path.has_value()},
      {"skip_break_enabled", s.skip_break_enabled},
      {"snooze_duration_minutes", s.snooze_duration_minutes},
      {"idle_pause_after_seconds", s.idle_pause_after_seconds},
      {"idle_reset_after_minutes", s.idle_reset_after_minutes},
      {"pause_breaks_on_activity", s.pause_breaks_on_activity},
      {"meeting_detection_enabled", s.meeting_detection_enabled},
      {"sound_enabled", s.sound_enabled},
      {"shortcuts_enabled", s.shortcuts_enabled},
      {"mini_panel_enabled", s.mini_panel_enabled},
  };
}

// The two changing commands capture `services` by value, so the shared pointer keeps it alive for
// as long as the registry holds their handlers.
void register_settings_commands(CommandRegistry& registry, std::shared_ptr<SettingsServices> services) {
  registry.add("get_settings", CommandThread::Main,
               with_state<AppState>([](AppState& state) { return reply_json(state.current_settings()); }));
  registry.add("get_locale", CommandThread::Main, with_state<AppState>([](AppState& state) {
                 return reply_json(state.current_settings().locale);
               }));
  registry.add("set_locale", CommandThread::Main,
               with_state<AppState>([services](CommandContext& context, AppState& state) -> CommandReply {
                 // A missing or malformed argument is answered with its error before anything is
                 // changed.
                 auto locale = context.arg<std::string>("locale");
                 if (!locale) {
                   return std::unexpected(locale.error());
                 }
                 return set_locale(*services, state, std::move(*locale));
               }));
  registry.add("update_settings", CommandThread::Main,
               with_state<AppState>([services](CommandContext& context, AppState& state) -> CommandReply {
                 // These settings replace the stored ones as a whole; nothing is merged with the
                 // current values here.
                 auto settings = context.arg<AppSettings>("newSettings");
                 if (!settings) {
                   return std::unexpected(settings.error());
                 }
                 return update_settings(*services, state, std::move(*settings));
               }));
}

}  // namespace halcyra
