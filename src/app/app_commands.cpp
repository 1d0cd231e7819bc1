#include "app/app_commands.h"

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/custom_background.h"
#include "app/platform_flags.h"
#include "app/settings_window.h"
#include "core/log.h"
#include "engine/break_commands.h"
#include "presence/meeting_commands.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_commands.h"

namespace halcyra {
namespace {

AppSettings copy_settings(AppState& state) {
  return state.settings_manager->lock()->get_settings();
}

}  // namespace

void register_settings_read_commands(CommandRegistry& registry) {
  registry.add("get_settings", CommandThread::Main,
               with_state<AppState>([](AppState& state) { return reply_json(copy_settings(state)); }));
  registry.add("get_locale", CommandThread::Main,
               with_state<AppState>([](AppState& state) { return reply_json(copy_settings(state).locale); }));
}

void register_shell_commands(CommandRegistry& registry, std::filesystem::path data_dir) {
  registry.add("import_custom_background", CommandThread::Main,
               [data_dir = std::move(data_dir)](CommandContext& context) -> CommandReply {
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
                 return std::unexpected(std::string(kStartupTaskUnsupported));
               });
  registry.add("get_platform_flags", CommandThread::Main,
               [](CommandContext&) -> CommandReply { return reply_json(platform_flags()); });
  registry.add("get_available_sounds", CommandThread::Main, [](CommandContext&) -> CommandReply {
    nlohmann::json sounds = nlohmann::json::array();
    for (const auto& [id, label] : kAvailableSounds) {
      sounds.push_back({id, label});
    }
    return sounds.dump();
  });
}

void register_window_commands(CommandRegistry& registry, Shell& shell, std::shared_ptr<UsageEvents> events) {
  registry.add("show_settings_window", CommandThread::Main,
               [&shell, events](CommandContext&) -> CommandReply {
                 log::debug("halcyra_lib", "show_settings_window command invoked from frontend");
                 show_settings_window_internal(shell, events, "frontend");
                 return reply_null();
               });
  registry.add("show_current_window_no_activate", CommandThread::Main,
               [&shell](CommandContext& context) -> CommandReply {
                 auto label = context.window();
                 if (!label) {
                   return std::unexpected(label.error());
                 }
                 Window* window = shell.window(*label);
                 if (window == nullptr) {
                   return std::unexpected(fmt::format("Window '{}' not found", *label));
                 }
                 window->show_without_activating();
                 return reply_null();
               });
}

void register_app_commands(CommandRegistry& registry, Shell& shell, std::shared_ptr<EngineHost> host,
                           MeetingDevices devices) {
  register_settings_read_commands(registry);
  register_shell_commands(registry, shell.paths().data_dir);
  register_engine_commands(registry, host);
  register_statistics_commands(registry);
  register_meeting_commands(registry, std::move(devices));
  register_window_commands(registry, shell, std::move(host));
}

}  // namespace halcyra
