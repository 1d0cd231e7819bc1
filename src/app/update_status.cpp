/*
 * Keeps one stored version, one flag and one tray menu item in step with what the pages report. A
 * report replaces the version first, then compares the new availability with the flag and inserts,
 * retitles or removes the item; the flag changes only after the menu did. Reading the status back
 * takes flag and version from the same tray state and leaves the menu alone.
 */
#include "app/update_status.h"

#include "app/app_state.h"
#include "app/tray.h"
#include "core/commands.h"
#include "core/json/record.h"
#include "core/log.h"
#include "i18n/translate.h"
#include "settings/settings_manager.h"

namespace halcyra {
namespace {

constexpr std::string_view kDefaultLocale = "en-US";

nlohmann::json version_json(const std::optional<std::string>& version) {
  return version ? nlohmann::json(*version) : nlohmann::json(nullptr);
}

std::string current_locale(const std::shared_ptr<AppState>& state) {
  if (state == nullptr) {
    return std::string(kDefaultLocale);
  }
  // The settings lock is let go before anything touches the menu.
  return state->settings_manager->with(
      [](SettingsManager& manager) { return manager.get_settings().locale; });
}

// Cleans the finished text and not just the version, so a line break in a translation is caught
// too. Without a version the placeholder is filled with an empty text.
std::string item_text(std::string_view locale, const std::optional<std::string>& version) {
  return plain_menu_text(
      LocaleTexts(locale).tr("tray-update-available", {{"version", version.value_or("")}}));
}

// A version as a log field: its text, or "none".
std::string version_field(const std::optional<std::string>& version) {
  return version.value_or("none");
}

nlohmann::json event_properties(const std::optional<std::string>& version,
                                const std::optional<std::string>& previous) {
  return {{"version", version_json(version)},
          {"previous_version", version_json(previous)},
          {"source", "tray_menu_item"}};
}

// The managed value when it is placed, else null.
template <typename T>
std::shared_ptr<T> present(const CommandContext& context) {
  auto value = context.state<T>();
  return value ? *value : nullptr;
}

}  // namespace

const json::RecordSchema<UpdateStatus>& UpdateStatus::json_schema() {
  static const json::RecordSchema<UpdateStatus> schema(
      "UpdateStatus",
      {json::field("enabled", &UpdateStatus::enabled), json::field("available", &UpdateStatus::available),
       json::field("version", &UpdateStatus::version)});
  return schema;
}

std::string plain_menu_text(std::string_view text) {
  std::string plain(text);
  for (char& c : plain) {
    // `char` may be signed: without the cast the bytes of an accented UTF-8 letter would be
    // negative, count as below 0x20 and turn into spaces. Bytes are replaced in place, so the
    // length stays the same.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      c = ' ';
    }
  }
  return plain;
}

std::expected<void, std::string> set_update_available(const std::shared_ptr<TrayState>& tray,
                                                      const std::shared_ptr<AppState>& state,
                                                      UsageEvents& events, bool updater_enabled,
                                                      bool available, std::optional<std::string> version) {
  log::debug(log::kLibTarget, "set_update_available command invoked",
             {{"available", available}, {"version", version_field(version)}});
  if (!updater_enabled) {
    return {};
  }
  if (tray == nullptr) {
    return std::unexpected(std::string("TrayState not available"));
  }
  const bool shown = tray->update_available.load();
  // Read before the store below overwrites it; the events report it and the retitle case compares
  // with it.
  const std::optional<std::string> previous =
      tray->update_version.with([](const std::optional<std::string>& held) { return held; });
  // A report of "not available" clears the version even when one was passed along.
  tray->update_version.with(
      [&](std::optional<std::string>& held) { held = available ? version : std::nullopt; });
  const std::string locale = current_locale(state);
  platform::TrayIcon& icon = *tray->icon;

  // Already shown: the item is retitled, not inserted again. A report without a version leaves the
  // old text.
  if (available && shown) {
    if (version) {
      if (auto set = icon.set_text(tray_item::kUpdateAvailable, item_text(locale, version)); !set) {
        return set;
      }
    }
    // The same version reported again sends nothing; going from 1.1.0 to 1.2.0, or to no version,
    // sends one event.
    if (version != previous) {
      events.track_event("update_available_version_changed", event_properties(version, previous));
    }
  } else if (available) {
    // The text is set before the insertion, so the item appears with the new version at once.
    if (auto set = icon.set_text(tray_item::kUpdateAvailable, item_text(locale, version)); !set) {
      return set;
    }
    // Just before Settings; at the end when the menu has no Settings item.
    const std::size_t position =
        icon.position_of(tray_item::kSettings).value_or(static_cast<std::size_t>(-1));
    if (auto inserted = icon.insert(tray_item::kUpdateAvailable, position); !inserted) {
      return inserted;
    }
    // Set only after the insertion worked: had it failed, the flag would still be false and the
    // next report would try again.
    tray->update_available.store(true);
    log::info(log::kLibTarget, "Update available menu item shown", {{"version", version_field(version)}});
    events.track_event("update_available_shown", event_properties(version, previous));
  } else if (shown) {
    if (auto removed = icon.remove(tray_item::kUpdateAvailable); !removed) {
      return removed;
    }
    // The same order as when showing: after a failed removal the flag stays true, so the next
    // report of no update tries again.
    tray->update_available.store(false);
    log::info(log::kLibTarget, "Update available menu item hidden");
  }
  return {};
}

UpdateStatus get_update_status(const std::shared_ptr<TrayState>& tray, bool updater_enabled) {
  UpdateStatus status{updater_enabled, false, std::nullopt};
  if (tray != nullptr) {
    status.available = tray->update_available.load();
    status.version = tray->update_version.with([](const std::optional<std::string>& held) { return held; });
  }
  return status;
}

void register_update_status_commands(CommandRegistry& registry, bool updater_enabled,
                                     std::shared_ptr<UsageEvents> events) {
  // The command holds its own share of `events`, so the reference passed on below stays valid as
  // long as the command is registered.
  registry.add("set_update_available", CommandThread::Main,
               [updater_enabled, events](CommandContext& context) -> CommandReply {
                 auto available = context.arg<bool>("available");
                 if (!available) {
                   return std::unexpected(available.error());
                 }
                 auto version = context.optional_arg<std::string>("version");
                 if (!version) {
                   return std::unexpected(version.error());
                 }
                 // A missing tray is passed on as null and not refused here, since with the
                 // updater off the call succeeds without one.
                 auto done = set_update_available(present<TrayState>(context), present<AppState>(context),
                                                  *events, updater_enabled, *available, std::move(*version));
                 if (!done) {
                   return std::unexpected(done.error());
                 }
                 return reply_null();
               });
  registry.add("get_update_status", CommandThread::Main,
               [updater_enabled](CommandContext& context) -> CommandReply {
                 return reply_json(get_update_status(present<TrayState>(context), updater_enabled));
               });
}

}  // namespace halcyra
