#include "app/setup_steps.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/timer_event_listener.h"
#include "core/log.h"
#include "engine/break_scheduler.h"
#include "presence/presence_startup.h"
#include "presentation/overlay_control.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"

namespace halcyra {
namespace {

void log_loaded_settings(const AppSettings& settings) {
  log::info(log::kLibTarget, "Loaded application settings",
            {{"work_minutes", settings.work_duration_minutes},
             {"short_break_minutes", settings.short_break_minutes},
             {"long_break_minutes", settings.long_break_minutes},
             {"breaks_until_long", settings.breaks_until_long},
             {"posture_enabled", settings.posture_reminder_enabled},
             {"posture_minutes", settings.posture_reminder_minutes},
             {"autostart_enabled", settings.autostart_enabled}});
}

// Done at every start, changed or not, so that an entry removed or added behind the program's back
// follows the setting again.
void switch_launch_at_login(SetupHost& host, bool enabled) {
  if (enabled) {
    if (auto done = host.enable_launch_at_login(); !done) {
      log::warn(log::kLibTarget, "Failed to enable autostart", {{"error", done.error()}});
    }
  } else if (auto done = host.disable_launch_at_login(); !done) {
    log::warn(log::kLibTarget, "Failed to disable autostart", {{"error", done.error()}});
  }
}

}  // namespace

WindowDescription onboarding_window_description() {
  WindowDescription window;
  window.label = "onboarding";
  window.route = "/onboarding";
  window.title = "Welcome to Halcyra";
  window.inner_size = LogicalSize{800, 680};
  window.centred = true;
  window.resizable = true;
  window.visible = true;
  return window;
}

bool is_first_launch(const std::filesystem::path& data_dir) {
  // The link itself is looked at: one whose target is missing (a folder not mounted yet) holds the
  // settings of a user who has started before.
  struct stat metadata {};
  return ::lstat((data_dir / kSettingsFileName).c_str(), &metadata) != 0;
}

std::expected<void, std::string> run_setup_steps(SetupServices& services) {
  SetupHost& host = services.host;

  auto data_dir = host.app_data_dir();
  if (!data_dir) {
    return std::unexpected("Failed to get app data directory: " + data_dir.error());
  }
  const bool first_launch = is_first_launch(*data_dir);

  auto settings_manager = SettingsManager::create(*data_dir);
  if (!settings_manager) {
    return std::unexpected("Failed to initialize settings manager: " + settings_manager.error());
  }
  // Every later step reads this one copy.
  const AppSettings settings = settings_manager->get_settings();

  // A damaged statistics file is set aside rather than ending the start: the user keeps a working timer
  // and the old file.
  auto statistics = StatisticsManager::create(*data_dir, services.clock, DamagedFile::SetAside);
  if (!statistics) {
    return std::unexpected("Failed to initialize statistics manager: " + statistics.error());
  }

  services.events->track_event("app_session_started", {{"is_first_launch", first_launch},
                                                       {"autostart_enabled", settings.autostart_enabled}});
  log_loaded_settings(settings);

  switch_launch_at_login(host, settings.autostart_enabled);
  host.request_notification_permission();

  auto [scheduler, timer_receiver] = BreakScheduler::create(
      break_config_from(settings), settings.working_hours, services.events, services.milestones);
  PresenceStart presence = start_presence(settings, scheduler, services.devices, services.tasks,
                                          services.clock, services.idle_detector);

  services.managed.manage(std::make_shared<OverlayControl>());
  auto state = std::make_shared<AppState>();
  state->scheduler = scheduler;
  state->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings_manager));
  state->statistics = *statistics;
  state->idle_monitor = presence.idle_monitor;
  state->meeting_detector = presence.meeting_detector;
  place_app_state(services.managed, state);

  start_scheduler_loop(services.tasks, scheduler, services.clock);
  // The listener keeps the locale of the start: a later change of language reaches it at the next start.
  start_meeting_state_listener(services.tasks, std::move(presence.meeting_changes), services.events,
                               services.notifications, settings.locale);
  start_timer_event_listener(services.tasks, std::move(timer_receiver), services.managed, *statistics,
                             services.events, services.clock);

  // No later step depends on the tray: without one, tray refreshes do nothing.
  if (auto tray = host.setup_tray(); !tray) {
    log::warn(log::kLibTarget, "Failed to initialize system tray on startup", {{"error", tray.error()}});
    host.start_tray_retry();
  }

  if (settings.onboarding_completed) {
    // The timer first: the mini panel's window brings the web side up, which takes a while, and its
    // page asks for the timer's state when it loads.
    scheduler->start_working_internal(PostureCount::Reset);
    (void)services.events->update_tray_status();
    host.sync_mini_panel_window(settings);
  } else {
    log::info(log::kLibTarget, "New user detected, showing onboarding window");
    if (auto opened = host.open_onboarding_window(onboarding_window_description()); !opened) {
      return std::unexpected(opened.error());
    }
    log::info(log::kLibTarget, "Onboarding window created, timer will start after onboarding completes");
  }

  host.register_global_shortcuts(settings);
  return {};
}

}  // namespace halcyra
