#pragma once

// The set-up steps: what turns a started window shell into the running break reminder. The shell runs
// them once, on the main thread, after it has made the declared (hidden) settings window. In a fixed
// order they load the settings, open the statistics, report the session's start, switch launch at login
// to the setting, ask for notification permission, create the break scheduler and the presence detectors,
// place the managed state, start the three background tasks (scheduler loop, meeting-state listener,
// timer-event listener), build the tray (with its retries), then either start the first work period or
// open the onboarding window, and last register the global shortcuts.
// A settings file that cannot be loaded, or an onboarding window that cannot be made, ends start-up with
// the error text. A statistics file that cannot be loaded is set aside and the statistics start empty;
// only when that fails too does start-up end.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/desktop_services.h"
#include "app/timer_event_host.h"
#include "core/clock.h"
#include "core/managed_state.h"
#include "core/task_runtime.h"
#include "presence/idle_monitor.h"
#include "presence/meeting_detector.h"
#include "presence/meeting_listener.h"
#include "settings/app_settings.h"
#include "shell/window.h"

namespace halcyra {

// What the set-up steps need of the desktop. The running program's is the window shell with its
// extensions; tests record the calls.
class SetupHost {
 public:
  virtual ~SetupHost() = default;

  // The per-user data folder of the application, or why it is not known.
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() = 0;
  virtual std::expected<void, std::string> enable_launch_at_login() = 0;
  virtual std::expected<void, std::string> disable_launch_at_login() = 0;
  // Asks for permission to show system notifications; never fails.
  virtual void request_notification_permission() = 0;
  // Opens, shows again or closes the mini panel window as the settings say; never fails.
  virtual void sync_mini_panel_window(const AppSettings& settings) = 0;
  // Makes the onboarding window and attaches its close handler; the error is the window shell's.
  virtual std::expected<void, std::string> open_onboarding_window(const WindowDescription& window) = 0;
  // Builds the tray item and its menu (the managed state exists by then); the error says why it failed.
  virtual std::expected<void, std::string> setup_tray() = 0;
  // After a failed tray: tries again up to three times, 3 seconds apart, without waiting here.
  virtual void start_tray_retry() = 0;
  // Registers the global shortcuts of the settings; failures are logged.
  virtual void register_global_shortcuts(const AppSettings& settings) = 0;
};

struct SetupServices {
  SetupHost& host;
  ManagedState& managed;
  TaskRuntime& tasks;
  const Clock& clock;
  // Usage events, page events, the tray and the break presentation, for the scheduler and the listener.
  std::shared_ptr<TimerEventHost> events;
  std::shared_ptr<MeetingNotificationHost> notifications;
  MeetingDevices devices;
  IdleDetectorFactory idle_detector = create_system_idle_detector;
  // The onboarding milestones; none means the process-wide ones.
  MilestoneFlags* milestones = nullptr;
};

// The first-run onboarding window: "/onboarding", 800 x 680, centred, resizable, visible and focused.
WindowDescription onboarding_window_description();

// Whether this is the first start: "settings.json" in the data folder cannot be looked at (absent or
// unreadable); a link counts as there even when its target is missing. Worked out before the settings
// manager creates the file.
bool is_first_launch(const std::filesystem::path& data_dir);

std::expected<void, std::string> run_setup_steps(SetupServices& services);

}  // namespace halcyra
