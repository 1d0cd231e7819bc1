/*
 * Binds command names to bodies that read their arguments from the context, call into a module and
 * turn the outcome into a JSON reply or an error text. Each registration also picks the thread:
 * Main for short work and window access, Task for work that should not hold the main loop.
 * register_app_commands assembles the table from the groups here and the modules' own registrars.
 * Bodies that need the shell capture it by reference, so it must outlive the registry's use,
 * whereas host parts are captured as shared pointers.
 */
#include "app/app_commands.h"

#include <nlohmann/json.hpp>

#include "app/analytics_identity.h"
#include "app/app_state.h"
#include "app/crash_bridge.h"
#include "app/custom_background.h"
#include "app/mini_panel_rule.h"
#include "app/onboarding.h"
#include "app/platform_flags.h"
#include "app/settings_window.h"
#include "app/shortcuts.h"
#include "app/time_format.h"
#include "app/updater_setup.h"
#include "app/usage_events.h"
#include "context/build_config.h"
#include "core/commands.h"
#include "core/log.h"
#include "engine/break_commands.h"
#include "presence/meeting_commands.h"
#include "statistics/statistics_commands.h"

namespace halcyra {

void register_shell_commands(CommandRegistry& registry, std::filesystem::path data_dir) {
  // A task: copying a large picture would hold the main loop, and with it every window, until done.
  registry.add("import_custom_background", CommandThread::Task,
               [data_dir = std::move(data_dir)](CommandContext& context) -> CommandReply {
                 // A missing argument is answered before any file is touched, and the importer's
                 // own error is passed on unchanged below.
                 auto source = context.arg<std::string>("sourcePath");
                 if (!source) {
                   return std::unexpected(source.error());
                 }
                 auto imported = import_custom_background(*source, data_dir);
                 if (!imported) {
                   return std::unexpected(imported.error());
                 }
                 return reply_json(*imported);
               });
  registry.add("set_windows_startup_task_enabled", CommandThread::Main,
               [](CommandContext& context) -> CommandReply {
                 // The argument is read first, so that a call without it is refused for that reason.
                 if (auto enabled = context.arg<bool>("enabled"); !enabled) {
                   return std::unexpected(enabled.error());
                 }
                 // Both true and false end here: the value is read only to see that reading it
                 // succeeds, and is then dropped.
                 return std::unexpected(std::string(kStartupTaskUnsupported));
               });
  registry.add("get_platform_flags", CommandThread::Main,
               [](CommandContext&) -> CommandReply { return reply_json(platform_flags()); });
  registry.add("get_time_format", CommandThread::Main,
               [](CommandContext&) -> CommandReply { return reply_json(system_time_format()); });
  // The reply of test_sentry_error is handed on as it is, where the neighbouring commands wrap a
  // value with reply_json.
  registry.add("test_sentry_error", CommandThread::Main, [](CommandContext&) { return test_sentry_error(); });
  // The first use in the process may read the identifier files on the main loop; later calls copy
  // the kept id.
  registry.add("get_analytics_id", CommandThread::Main,
               [](CommandContext&) -> CommandReply { return reply_json(get_analytics_distinct_id()); });
  registry.add("get_analytics_metadata", CommandThread::Main, [](CommandContext&) -> CommandReply {
    return reply_json(
        analytics_metadata(BuildFacts::of_this_build(std::string(context::build_config::kVersion)),
                           current_distribution_channel()));
  });
}

void register_window_commands(CommandRegistry& registry, Shell& shell, std::shared_ptr<UsageEvents> events) {
  // `events` is copied into the body, which keeps its owner alive as long as the command stays
  // registered; `shell` is only referred to.
  registry.add("show_settings_window", CommandThread::Main,
               [&shell, events](CommandContext&) -> CommandReply {
                 log::debug("halcyra_lib", "show_settings_window command invoked from frontend");
                 show_settings_window_internal(shell, events, std::nullopt, "frontend");
                 return reply_null();
               });
  registry.add("show_current_window_no_activate", CommandThread::Main,
               [&shell](CommandContext& context) -> CommandReply {
                 // The window is found by the label the context carries, so one body serves
                 // whichever window calls.
                 auto label = context.window();
                 if (!label) {
                   return std::unexpected(label.error());
                 }
                 // The lookup is made afresh on every call and the pointer is not kept, because a
                 // window can be gone by the next one. An unknown label is answered with an error
                 // that names it.
                 Window* window = shell.window(*label);
                 if (window == nullptr) {
                   return std::unexpected(fmt::format("Window '{}' not found", *label));
                 }
                 window->show_without_activating();
                 return reply_null();
               });
}

void register_presentation_commands(CommandRegistry& registry, std::shared_ptr<TimerEventHost> host) {
  // Only a failure carries information back: success answers null and says nothing about when the
  // flash appears.
  registry.add("show_posture_flash", CommandThread::Task, [host](CommandContext&) -> CommandReply {
    if (auto shown = host->show_posture_flash(); !shown) {
      return std::unexpected(shown.error());
    }
    return reply_null();
  });
}

void register_app_commands(CommandRegistry& registry, Shell& shell, std::shared_ptr<AppHost> host,
                           std::shared_ptr<SettingsServices> settings_services, MeetingDevices devices) {
  register_settings_commands(registry, std::move(settings_services));
  register_shell_commands(registry, shell.paths().data_dir);
  // `share` makes a pointer to the part that owns the whole host. A shared pointer built directly
  // from the part's address would try to delete a member of AppHost.
  register_engine_commands(registry, share(host, host->timer_events()));
  register_statistics_commands(registry);
  register_meeting_commands(registry, std::move(devices));
  register_shortcut_commands(registry);
  // The presentation has an owning pointer of its own, so this call adds no hold on the host whose
  // parts it refers to. The shared parts registered around it provide that hold.
  register_presentation_commands(registry, host->presentation());
  register_onboarding_commands(registry, share(host, host->onboarding()));
  // A function is passed instead of a value, so the desktop is asked for when the mini panel's
  // commands need it, not at registration.
  register_mini_panel_commands(
      registry, [onboarding = share(host, host->onboarding())] { return onboarding->mini_panel_desktop(); });
  register_update_commands(registry, update_command_services(shell));
  // The timer-event host serves as the UsageEvents here; it is the same object that the engine's
  // commands were given.
  register_window_commands(registry, shell, share(host, host->timer_events()));
}

}  // namespace halcyra
