#pragma once

// What the native side knows about updates: the version the pages last reported as available, and the
// tray's "update-available" item that shows it. The pages check the update endpoint themselves and report
// each completed check with "set_update_available"; "get_update_status" reads the result back without a
// network call. Both run on the main thread, where the menu may be changed.
//
// The reported version comes from the network by way of a page, so it reaches the tray as plain text: the
// menu shows labels without markup, and control characters (a line break in a version) become spaces.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_types.h"
#include "core/json/declare.h"
#include "engine/engine_host.h"

namespace halcyra {

struct AppState;
struct TrayState;

struct UpdateStatus {
  bool enabled = false;
  bool available = false;
  std::optional<std::string> version;

  bool operator==(const UpdateStatus&) const = default;
  static const json::RecordSchema<UpdateStatus>& json_schema();
};

// A text from outside as one plain menu line: every control character becomes a space.
std::string plain_menu_text(std::string_view text);

// Stores the report and shows, retitles or removes the tray item; sends "update_available_shown" and
// "update_available_version_changed". Does nothing while the updater is off. Answers the menu's error
// text when a menu operation fails (the version is stored already; the flag keeps its old value), and
// "TrayState not available" without a tray.
// `tray` and `state` may be null (no tray yet; no application state, then the texts are English).
std::expected<void, std::string> set_update_available(const std::shared_ptr<TrayState>& tray,
                                                      const std::shared_ptr<AppState>& state,
                                                      UsageEvents& events, bool updater_enabled,
                                                      bool available, std::optional<std::string> version);

// The stored status (`tray` may be null); with the updater off always {false, false, null}.
UpdateStatus get_update_status(const std::shared_ptr<TrayState>& tray, bool updater_enabled);

// "set_update_available" {available, version} and "get_update_status".
void register_update_status_commands(CommandRegistry& registry, bool updater_enabled,
                                     std::shared_ptr<UsageEvents> events);

}  // namespace halcyra
