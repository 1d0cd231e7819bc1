/*
 * Shows the program's state in the tray and turns menu choices into actions. A refresh runs in
 * three steps: read_tray_state gathers plain values, compute_tray_status turns them into texts,
 * and apply_tray_status writes those to the icon. setup_tray does the same once on a record it
 * still owns alone and only then hands it to the managed state, where later refreshes and menu
 * choices look it up. The two flags for inserted lines live in that record and must match the
 * menu, because insert positions are worked out from them. handle_tray_action ends with a refresh,
 * so the menu follows the choice.
 */
#include "app/tray.h"

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "core/log.h"
#include "engine/break_commands.h"
#include "engine/break_scheduler.h"
#include "engine/daily_limit.h"
#include "engine/no_interruptions.h"
#include "i18n/translate.h"
#include "presence/meeting_detector.h"
#include "settings/settings_manager.h"

namespace halcyra {
namespace {

using platform::TrayMenuEntry;

// For lines that only inform: the text goes in first, then the item is disabled so that it cannot
// be chosen. A refused text returns before the enabled state is touched.
std::expected<void, std::string> set_line(platform::TrayIcon& icon, std::string_view id,
                                          std::string_view text) {
  if (auto set = icon.set_text(id, text); !set) {
    return set;
  }
  return icon.set_enabled(id, false);
}

// Puts a line that comes and goes in or out of the menu. A failure to move it is passed over: the flag
// still follows what was asked, so the next refresh does not try again and again.
void place_line(platform::TrayIcon& icon, std::atomic<bool>& shown, std::string_view id, bool wanted,
                std::size_t position) {
  if (wanted && !shown.load()) {
    (void)icon.insert(id, position);
    shown.exchange(true);
  } else if (!wanted && shown.load()) {
    (void)icon.remove(id);
    shown.exchange(false);
  }
}

// The lambda returns by value, so the caller gets its own copy and holds nothing of the manager
// once `with` returns.
AppSettings settings_of(const AppState& state) {
  return state.settings_manager->with([](SettingsManager& manager) { return manager.get_settings(); });
}

}  // namespace

// The values are read one after another, not as one atomic snapshot, so a change in between can
// show up in one field and not yet in another until the next refresh. The scheduler, the settings
// manager and the No Interruptions flag must exist.
TrayReading read_tray_state(const AppState& state) {
  TrayReading reading;
  reading.timer = state.scheduler->get_state();
  reading.config = state.scheduler->get_config();
  const AppSettings settings = settings_of(state);
  reading.locale = settings.locale;
  reading.daily_limit_enabled = settings.daily_work_limit_enabled;
  reading.daily_limit_hours = settings.daily_work_limit_hours;
  // The detector and the statistics may be absent: the reading then says no meeting and, further
  // down, zero seconds worked.
  reading.in_meeting = state.meeting_detector != nullptr && state.meeting_detector->is_in_meeting();
  reading.no_interruptions = state.no_interruptions->load();
  reading.posture_remaining = state.scheduler->get_posture_remaining();
  reading.worked_today_seconds = state.statistics != nullptr ? worked_seconds_today(*state.statistics) : 0;
  return reading;
}

std::expected<void, std::string> apply_tray_status(TrayState& tray, const TrayStatus& status) {
  platform::TrayIcon& icon = *tray.icon;
  log::trace(log::kLibTarget, "Updated tray status labels",
             {{"short_label", status.short_line},
              {"long_label", status.long_line},
              {"posture_label", status.posture_line},
              {"work_today_label", status.work_today_line}});

  // The text is set while the item may still be outside the menu, so the line already carries its
  // wording when it is inserted. Outside a meeting the old text is left as it is, since the line
  // is about to go or is already gone.
  if (status.in_meeting) {
    if (auto set = icon.set_text(tray_item::kMeetingStatus, status.meeting_line); !set) {
      return set;
    }
  }
  // This has to come before the clock-out line is placed, because that position depends on whether
  // the meeting line is in the menu.
  place_line(icon, tray.meeting_status_shown, tray_item::kMeetingStatus, status.in_meeting,
             kMeetingLinePosition);
  if (auto set = icon.set_enabled(tray_item::kMeetingStatus, false); !set) {
    return set;
  }

  for (auto [id, text] : {std::pair{tray_item::kTimerShort, &status.short_line},
                          std::pair{tray_item::kTimerLong, &status.long_line},
                          std::pair{tray_item::kTimerPosture, &status.posture_line},
                          std::pair{tray_item::kWorkToday, &status.work_today_line}}) {
    if (auto set = set_line(icon, id, *text); !set) {
      return set;
    }
  }

  // An empty text is the signal that no daily limit applies, and it takes the line out of the
  // menu.
  const bool clock_out = !status.clock_out_line.empty();
  if (clock_out) {
    if (auto set = icon.set_text(tray_item::kClockOut, status.clock_out_line); !set) {
      return set;
    }
  }
  // The fixed position 4 counts the four status lines above it (0 to 3). With the meeting line at
  // 0 those move to 1 to 4, so the clock-out line goes in at 5. A clock-out line that is already
  // shown is not placed again when a meeting starts: inserting the meeting line above pushes it
  // down.
  place_line(icon, tray.clock_out_shown, tray_item::kClockOut, clock_out,
             kClockOutLinePosition + (tray.meeting_status_shown.load() ? 1 : 0));
  if (auto set = icon.set_enabled(tray_item::kClockOut, false); !set) {
    return set;
  }

  // These two texts are optional. When the status was computed without a reading they carry
  // nothing, and the items keep the wording they had.
  if (status.pause_resume_text) {
    if (auto set = icon.set_text(tray_item::kPauseResume, *status.pause_resume_text); !set) {
      return set;
    }
  }
  if (status.no_interruptions_text) {
    if (auto set = icon.set_text(tray_item::kNoInterruptions, *status.no_interruptions_text); !set) {
      return set;
    }
  }

  // The title is written last and its failure is not returned, so a platform that refuses titles
  // still gets a complete menu and does not make setup_tray fail.
  if (auto titled = icon.set_title(status.title); !titled) {
    log::warn(log::kLibTarget, "Failed to update tray title", {{"error", titled.error()}});
  }
  return {};
}

std::expected<void, std::string> update_tray_status(ManagedState& managed) {
  auto tray = managed.try_get<TrayState>();
  if (tray == nullptr) {
    return {};
  }
  // Left empty when there is no application state, which compute_tray_status answers with dashes.
  std::optional<TrayReading> reading;
  if (auto state = managed.try_get<AppState>()) {
    reading = read_tray_state(*state);
  }
  return apply_tray_status(*tray, compute_tray_status(reading));
}

std::expected<void, std::string> setup_tray(const TraySetup& setup) {
  auto state = setup.managed.try_get<AppState>();
  if (state == nullptr) {
    return std::unexpected(std::string("the application state is not ready"));
  }
  const LocaleTexts texts(settings_of(*state).locale);
  // Only chooses the first wording of the Pause or Resume item; the refresh at the end of the
  // setup writes it again from a new reading.
  const bool paused = state->scheduler->get_state().is_paused;

  platform::TraySpec spec;
  spec.id = std::string(kTrayIconId);
  spec.tooltip = std::string(kTrayTooltip);
  spec.icon = setup.picture;
  spec.icon_folder = setup.icon_folder;
  auto item = [](std::string_view id, std::string text, bool enabled) {
    return TrayMenuEntry{std::string(id), std::move(text), enabled};
  };
  // The order matters: kClockOutLinePosition relies on exactly four lines standing before the
  // first separator, so adding or removing one there means changing that constant too. The No
  // Interruptions item starts with its "enable" wording whatever the flag says, and the first
  // refresh corrects it.
  spec.menu = {
      item(tray_item::kTimerShort, texts.timer_label("tray-next-short", std::nullopt), false),
      item(tray_item::kTimerLong, texts.timer_label("tray-next-long", std::nullopt), false),
      item(tray_item::kTimerPosture, texts.timer_label("posture-reminder", std::nullopt), false),
      item(tray_item::kWorkToday, texts.tr("tray-work-today", {{"time", "0h 0m"}}), false),
      TrayMenuEntry::separator(),
      item(tray_item::kPauseResume, texts.tr(paused ? "tray-resume" : "tray-pause"), true),
      item(tray_item::kNoInterruptions, texts.tr("tray-enable-no-interruptions"), true),
      TrayMenuEntry::separator(),
      item(tray_item::kSettings, texts.tr("tray-settings"), true),
      TrayMenuEntry::separator(),
      item(tray_item::kQuit, texts.tr("tray-quit"), true),
  };
  // Items that exist by id but are not in the menu yet. apply_tray_status sets texts and enabled
  // states on the first two even while they are out, so they have to be known to the icon from the
  // start.
  spec.detached = {
      item(tray_item::kMeetingStatus, "", false),
      item(tray_item::kClockOut, texts.tr("tray-clock-out", {{"time", "--:--"}}), false),
      item(tray_item::kUpdateAvailable, "Update Available", true),
  };

  auto icon = setup.factory(spec, setup.on_action);
  if (!icon) {
    return std::unexpected(icon.error());
  }
  auto tray = std::make_shared<TrayState>();
  tray->icon = std::move(*icon);
  // The clock-out item is included although it is still detached. Any refusal returns here, before
  // the record is shared.
  for (auto id : {tray_item::kTimerShort, tray_item::kTimerLong, tray_item::kTimerPosture,
                  tray_item::kWorkToday, tray_item::kClockOut}) {
    if (auto disabled = tray->icon->set_enabled(id, false); !disabled) {
      return std::unexpected(disabled.error());
    }
  }
  // The first refresh runs on the record before it is handed over: if it fails, the record and with it
  // the icon and its handler go, and a retry starts from nothing.
  std::optional<TrayReading> reading = read_tray_state(*state);
  if (auto refreshed = apply_tray_status(*tray, compute_tray_status(reading)); !refreshed) {
    return std::unexpected(refreshed.error());
  }
  // Handing over comes last, so other code cannot find a half-built tray. If a record is already
  // held, the new one is dropped on return together with its icon, and the existing tray stays.
  if (!setup.managed.manage(tray)) {
    return std::unexpected(std::string("the tray is already set up"));
  }
  log::info(log::kLibTarget, "System tray initialized");
  return {};
}

std::expected<void, std::string> TrayStateItems::set_item_text(std::string_view item_id,
                                                               std::string_view text) {
  return tray->icon->set_text(item_id, text);
}

// Settings and Quit are not written by a refresh, so this is where their language changes. The
// status lines and the No Interruptions item are not listed because each refresh writes them in
// the locale from the settings.
std::expected<void, std::string> retitle_tray_items(TrayMenuItems& tray, std::string_view locale,
                                                    bool paused) {
  const std::pair<std::string_view, std::string_view> items[] = {
      {"pause-resume", paused ? "tray-resume" : "tray-pause"},
      {"settings", "tray-settings"},
      {"quit", "tray-quit"},
  };
  for (const auto& [item_id, message_id] : items) {
    if (auto done = tray.set_item_text(item_id, tr_for_locale(locale, message_id)); !done) {
      return done;
    }
  }
  return {};
}

void retry_tray_setup(DelayedPost post_after, std::function<std::expected<void, std::string>()> attempt,
                      int attempt_number) {
  // Captures copies, because `post_after` itself is still called below to schedule this very task.
  // The lambda is mutable so that a failed attempt can move those copies on into the next round.
  auto next = [post_after, attempt, attempt_number]() mutable {
    auto built = attempt();
    if (built) {
      log::info(log::kLibTarget, "System tray initialized after retry", {{"attempt", attempt_number}});
      return;
    }
    log::warn(log::kLibTarget, "System tray initialization retry failed",
              {{"attempt", attempt_number}, {"error", built.error()}});
    // Numbers start at 1, so failures of attempts 1 and 2 schedule another and a failure of
    // attempt 3 ends the chain. If attempts take no time, they run about 3, 6 and 9 seconds after
    // the first call.
    if (attempt_number < kTrayRetryAttempts) {
      retry_tray_setup(std::move(post_after), std::move(attempt), attempt_number + 1);
    }
  };
  // A refused post ends the chain, since the next round is scheduled only from inside the task.
  if (!post_after(kTrayRetryDelay, std::move(next))) {
    log::debug(log::kLibTarget, "The tray retry was not scheduled: the main loop has ended");
  }
}

// Each choice is logged and counted before it is acted on, and an id that matches no branch still
// gets that and the closing refresh. Without an application state, Pause and No Interruptions do
// nothing, while Quit, Settings and the update item still work.
void handle_tray_action(const TrayActionContext& context, std::string_view item_id) {
  log::debug(log::kLibTarget, "Tray menu action invoked", {{"menu_item", item_id}});
  context.engine.track_event("tray_action_clicked", {{"action", item_id}});
  auto state = context.managed.try_get<AppState>();

  if (item_id == tray_item::kQuit) {
    context.actions.quit();
  } else if (item_id == tray_item::kSettings) {
    log::debug(log::kLibTarget, "Settings menu item clicked from tray");
    context.actions.show_settings_window("/settings", "tray");
  } else if (item_id == tray_item::kPauseResume) {
    if (state != nullptr) {
      toggle_pause(*state);
    }
  } else if (item_id == tray_item::kNoInterruptions) {
    if (state != nullptr) {
      // The switch happens first, and its one result then feeds the log, the page event and the
      // usage record, so they cannot disagree. A page event that cannot be sent is ignored because
      // the mode has already changed.
      const bool enabled = flip_no_interruptions(*state);
      log::info(log::kLibTarget, "No Interruptions Mode toggled from tray", {{"enabled", enabled}});
      (void)context.engine.emit_event("no-interruptions-changed", enabled);
      nlohmann::json properties = record_no_interruptions_switch(*state, enabled, context.clock.now());
      properties["source"] = "tray";
      context.engine.track_event("no_interruptions_mode_toggled", std::move(properties));
    }
  } else if (item_id == tray_item::kUpdateAvailable) {
    log::debug(log::kLibTarget, "Update available menu item clicked from tray");
    std::optional<std::string> version;
    if (auto tray = context.managed.try_get<TrayState>()) {
      // Copies the version out so that the lock is not held during the calls below. With no tray
      // record or no known version, the usage event carries a JSON null.
      version = tray->update_version.with([](const std::optional<std::string>& held) { return held; });
    }
    context.engine.track_event(
        "update_clicked", {{"source", "tray"}, {"version", version ? nlohmann::json(*version) : nullptr}});
    context.actions.show_settings_window("/settings?section=about", "tray");
  }

  // Shows the new wording, such as Resume after a pause, without waiting for the next timer
  // snapshot. A failure is only logged, as the choice has already taken effect. This also runs
  // after Quit, which returns at once.
  if (auto refreshed = context.engine.update_tray_status(); !refreshed) {
    log::warn(log::kLibTarget, "Failed to update tray status after menu action",
              {{"error", refreshed.error()}});
  }
}

}  // namespace halcyra
