#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

#include "app/app_commands.h"
#include "app/app_host.h"
#include "app/logging.h"
#include "app/setup_steps.h"
#include "app/usage_events.h"
#include "app/window_listeners.h"
#include "core/log.h"
#include "shell/context_glue.h"

namespace halcyra {
namespace {

constexpr std::string_view kLog = "halcyra_lib";

// A fatal message on standard error, in one write.
void write_fatal(std::string_view prefix, std::string_view error) {
  std::string line = std::string(prefix) + std::string(error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The set-up steps' way to the desktop in the running program.
class ShellSetupHost final : public SetupHost {
 public:
  explicit ShellSetupHost(Shell& shell) : m_shell(shell) {}

  std::expected<std::filesystem::path, std::string> app_data_dir() override {
    const auto& folder = m_shell.paths().data_dir;
    if (folder.empty()) {
      return std::unexpected(std::string("no data folder is known for this user"));
    }
    return folder;
  }

  std::expected<void, std::string> enable_launch_at_login() override {
    return std::unexpected(std::string("launch at login is not part of this build yet"));
  }

  std::expected<void, std::string> disable_launch_at_login() override {
    return std::unexpected(std::string("launch at login is not part of this build yet"));
  }

  void request_notification_permission() override {}

  void sync_mini_panel_window(const AppSettings& settings) override {
    log::debug(kLog, "Break presentation is not part of this build yet",
               {{"operation", "sync_mini_panel_window"}, {"mini_panel_enabled", settings.mini_panel_enabled}});
  }

  std::expected<void, std::string> open_onboarding_window(const WindowDescription& description) override {
    auto window = m_shell.create_window(description);
    if (!window) {
      return std::unexpected(window.error());
    }
    (*window)->on_event(onboarding_close_handler(
        [&shell = m_shell](std::string_view event, std::string_view payload) { return shell.emit(event, payload); }));
    return {};
  }

 private:
  Shell& m_shell;
};

}  // namespace

bool started_by_webdriver() {
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  return server != nullptr && server[0] != '\0';
}

std::expected<ShellConfig, std::string> desktop_shell_config(const context::ApplicationContext& context,
                                                             AppPaths paths, bool automation) {
  auto config = shell_config_from_context(context, std::move(paths));
  if (!config) {
    return config;
  }
  for (auto& window : config->declared_windows) {
    if (window.label == "settings") {
      window.decorations = false;
    }
  }
  config->automation_allowed = automation;
  return config;
}

int run_application(const context::ApplicationContext& context) {
  auto logging = init_logging(context);
  if (!logging) {
    write_fatal(kLoggingFailedPrefix, logging.error());
  }
  // Held until the end of the run; empty when the set-up failed.
  LoggingGuard log_guard = logging ? std::move(*logging) : LoggingGuard{};

  const bool updater_enabled = context::is_updater_enabled(context.configuration.extensions);
  log::info(kLog, "Updater enabled by config", {{"updater_enabled", updater_enabled}});

  auto config = desktop_shell_config(context, AppPaths::for_app(), started_by_webdriver());
  if (!config) {
    write_fatal(kRunFailedPrefix, config.error());
    return kFatalExitStatus;
  }

  TaskRuntime tasks(4);
  int status = 0;
  {
    auto made = Shell::create(std::move(*config), tasks);
    if (!made) {
      write_fatal(kRunFailedPrefix, made.error());
      return kFatalExitStatus;
    }
    Shell& shell = **made;

    if (!updater_enabled) {
      log::info(kLog, "Updater disabled by config; skipping updater plugin registration");
    }

    shell.add_window_event_listener(keep_on_top_listener({}));
    shell.add_window_event_listener(settings_close_listener);

    auto host = std::make_shared<AppHost>(
        shell, std::make_shared<LoggedUsageEvents>(BuildFacts::of_this_build(shell.app().version)));
    const MeetingDevices devices = MeetingDevices::system();
    CommandRegistry registry(shell.state(), tasks);
    register_app_commands(registry, shell, host, devices);
    shell.set_command_handler(
        [&registry](CommandCall call, ReplySink reply) { return registry.dispatch(std::move(call), std::move(reply)); });

    ShellSetupHost setup_host(shell);
    auto outcome = shell.run([&](Shell&) {
      SetupServices services{setup_host, shell.state(), tasks, Clock::system(), host, host, devices};
      return run_setup_steps(services);
    });
    // The tasks stop before the shell and the objects they use go.
    tasks.shutdown();
    if (!outcome) {
      write_fatal(kSetupFailedPrefix, outcome.error());
      status = kFatalExitStatus;
    } else {
      status = *outcome;
    }
  }
  return status;
}

}  // namespace halcyra
