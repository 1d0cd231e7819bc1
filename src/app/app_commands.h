#pragma once

// The application's command table: every command the pages may call, registered by its exact name with
// where its body runs. Most bodies belong to their modules (engine, statistics, presence); the small ones
// that the dispatcher holds itself are registered here.

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "app/app_host.h"
#include "app/settings_commands.h"
#include "app/timer_event_host.h"
#include "core/command_types.h"
#include "presence/meeting_detector.h"
#include "shell/shell.h"

namespace halcyra {

inline constexpr std::string_view kStartupTaskUnsupported = "Startup tasks are only supported on Windows";

// The dispatcher's own bodies that need no window: "import_custom_background" (into `data_dir`),
// "set_windows_startup_task_enabled", "get_platform_flags" and "get_time_format".
void register_shell_commands(CommandRegistry& registry, std::filesystem::path data_dir);

// "show_posture_flash": the posture flash on every screen, run as a task; answers null once the windows
// are on their way, or the monitor query's or the main-thread hop's error.
void register_presentation_commands(CommandRegistry& registry, std::shared_ptr<TimerEventHost> host);

// The dispatcher's own bodies that act on windows: "show_settings_window" and
// "show_current_window_no_activate".
void register_window_commands(CommandRegistry& registry, Shell& shell, std::shared_ptr<UsageEvents> events);

// The whole table of this build: the settings', the engine's, the statistics', the presence detection's,
// the break presentation's, the onboarding's, the mini panel's and the dispatcher's own commands.
void register_app_commands(CommandRegistry& registry, Shell& shell, std::shared_ptr<AppHost> host,
                           std::shared_ptr<SettingsServices> settings_services, MeetingDevices devices);

}  // namespace halcyra
