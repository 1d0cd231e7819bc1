#include "app/startup.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_commands.h"
#include "app/app_host.h"
#include "app/crash_bridge.h"
#include "app/desktop_services.h"
#include "app/logging.h"
#include "app/mini_panel_rule.h"
#include "app/orderly_quit.h"
#include "app/platform_flags.h"
#include "app/settings_services.h"
#include "app/setup_steps.h"
#include "app/tray.h"
#include "app/update_status.h"
#include "app/updater_setup.h"
#include "app/usage_events.h"
#include "app/window_listeners.h"
#include "core/commands.h"
#include "core/file_io.h"
#include "core/json/json.h"
#include "core/json/record.h"
#include "core/log.h"
#include "net/transfer.h"
#include "platform/panels.h"
#include "platform/program.h"
#include "platform/screen_windows.h"
#include "platform/sound_player.h"
#include "platform/tray.h"
#include "presentation/mini_panel.h"
#include "shell/context_glue.h"
#include "shell/extensions/autostart.h"
#include "shell/extensions/dialog.h"
#include "shell/extensions/file_access.h"
#include "shell/extensions/global_shortcut.h"
#include "shell/extensions/notifications.h"
#include "shell/extensions/opener.h"
#include "shell/extensions/positioner.h"
#include "shell/extensions/process_control.h"
#include "shell/extensions/single_instance.h"
#include "shell/extensions/updater_gate.h"
#include "shell/extensions/window_state.h"

namespace halcyra {
namespace {

// A fatal message on standard error, in one write.
void write_fatal(std::string_view prefix, std::string_view error) {
  std::string line = std::string(prefix) + std::string(error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The saved window state follows the mini panel alone; it reads its saved position back itself.
bool is_mini_panel(std::string_view label) {
  return label == "mini-panel";
}

// The set-up steps' way to the desktop in the running program.
class ShellSetupHost final : public SetupHost {
 public:
  ShellSetupHost(Shell& shell, std::shared_ptr<AppHost> host, std::shared_ptr<LaunchAtLogin> launch_at_login,
                 std::shared_ptr<Notifications> notifications, platform::TrayIconPicture tray_picture)
      : m_shell(shell),
        m_host(std::move(host)),
        m_launch_at_login(std::move(launch_at_login)),
        m_notifications(std::move(notifications)),
        m_tray_picture(tray_picture) {}

  std::expected<std::filesystem::path, std::string> app_data_dir() override {
    const auto& folder = m_shell.paths().data_dir;
    if (folder.empty()) {
      return std::unexpected(std::string("no data folder is known for this user"));
    }
    return folder;
  }

  std::expected<void, std::string> enable_launch_at_login() override { return m_launch_at_login->enable(); }
  std::expected<void, std::string> disable_launch_at_login() override { return m_launch_at_login->disable(); }

  void request_notification_permission() override {
    const auto state = m_notifications->request_permission();
    log::debug(log::kLibTarget, "Notification permission request complete",
               {{"state", std::string(json::enum_name(state))}});
  }

  // One way to the mini panel for the start and for the end of the onboarding.
  void sync_mini_panel_window(const AppSettings& settings) override {
    m_host->onboarding().sync_mini_panel_window(settings);
  }

  std::expected<void, std::string> open_onboarding_window(const WindowDescription& description) override {
    auto window = m_shell.create_window(description);
    if (!window) {
      return std::unexpected(window.error());
    }
    (*window)->on_event(
        onboarding_close_handler([&shell = m_shell](std::string_view event, std::string_view payload) {
          return shell.emit(event, payload);
        }));
    return {};
  }

  std::expected<void, std::string> setup_tray() override {
    TraySetup setup{m_shell.state(), platform::create_appindicator_tray, m_tray_picture,
                    m_shell.paths().runtime_dir, [&shell = m_shell, host = m_host](std::string_view item_id) {
                      handle_tray_action(TrayActionContext{shell.state(), host->timer_events(),
                                                           host->actions(), Clock::system()},
                                         item_id);
                    }};
    return halcyra::setup_tray(setup);
  }

  void start_tray_retry() override {
    retry_tray_setup(
        [&shell = m_shell](std::chrono::milliseconds delay, std::function<void()> task) {
          return shell.post_after(delay, std::move(task)).has_value();
        },
        [this] { return setup_tray(); });
  }

  void register_global_shortcuts(const AppSettings& settings) override {
    m_host->register_global_shortcuts(settings);
  }

 private:
  Shell& m_shell;
  std::shared_ptr<AppHost> m_host;
  std::shared_ptr<LaunchAtLogin> m_launch_at_login;
  std::shared_ptr<Notifications> m_notifications;
  platform::TrayIconPicture m_tray_picture;
};

// On GNOME, and wherever nothing shows the tray icon, the mini panel is the program's one way in on
// screen, so it stays shown whatever its setting says. The tray host is followed from here on: a panel
// started after us at login, or one that ends, makes the rule apply again.
std::unique_ptr<platform::TrayHostWatch> follow_tray_host(AppHost& host) {
  auto watch =
      platform::watch_tray_host([&host](bool present) { host.onboarding().tray_host_changed(present); });
  const MiniPanelDesktop desktop{platform_flags().is_gnome, watch->present()};
  host.onboarding().set_mini_panel_desktop(desktop);
  if (desktop.rule() != MiniPanelRule::FollowSetting) {
    log::info(log::kLibTarget, "The mini panel stays shown: the desktop may not show the tray icon",
              {{"is_gnome", desktop.gnome}, {"tray_host", desktop.tray_host}});
  }
  return watch;
}

// A second launch: the user wants the program in front. While the first-run wizard is open that is the
// wizard, which a settings window over it would hide; otherwise the settings window.
void bring_up_for_second_launch(Shell& shell, AppHost& host) {
  if (Window* wizard = shell.window("onboarding")) {
    log::info(log::kLibTarget, "Onboarding is not finished; bringing its window forward");
    wizard->unminimize();
    wizard->show();
    wizard->set_focus();
    return;
  }
  host.actions().show_settings_window(std::nullopt, "second_launch");
}

void write_command_list(const std::filesystem::path& file, const std::vector<std::string>& commands,
                        const std::vector<std::string>& plugin_commands) {
  std::string text;
  for (const auto* names : {&commands, &plugin_commands}) {
    for (const auto& name : *names) {
      text += name;
      text += '\n';
    }
  }
  if (auto written = write_file_atomically(file, text); !written) {
    log::warn(log::kLibTarget, "Failed to write the command list",
              {{"path", file.string()}, {"error", written.error()}});
  }
}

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
  // End-to-end tests run on a display with one screen; a program driven by WebDriver may be given more.
  const char* layout = automation ? std::getenv(kMonitorLayoutVariable) : nullptr;
  if (layout != nullptr && layout[0] != '\0') {
    auto screens = parse_monitor_layout(layout);
    if (!screens) {
      return std::unexpected(
          fmt::format("{} is not a screen layout: {}", kMonitorLayoutVariable, screens.error()));
    }
    config->monitor_layout = std::move(*screens);
  }
  return config;
}

int run_application(const context::ApplicationContext& context, int argc, const char* const* argv) {
  auto logging = init_logging(context, std::vector<std::string>(argv, argv + argc));
  if (!logging) {
    write_fatal(kLoggingFailedPrefix, logging.error());
  }
  // Held until the end of the run; empty when the set-up failed.
  LoggingGuard log_guard = logging ? std::move(*logging) : LoggingGuard{};

  const UpdaterGate updater_gate = UpdaterGate::from_configuration(context.configuration.extensions);
  const AppPaths paths = AppPaths::for_app();

  // The lock guards the data folder: it is taken before anything reads the settings, and a copy that
  // cannot take it never runs. A second copy asks the running one to come forward and ends here, before
  // it opens the display, having touched none of the running copy's files.
  auto instance = SingleInstance::claim(single_instance_lock_file(paths));
  if (!instance) {
    log::error(log::kLibTarget, "Failed to take the single-instance lock", {{"error", instance.error()}});
    write_fatal(kRunFailedPrefix, std::string(kInstanceLockFailedPrefix) + instance.error());
    return kFatalExitStatus;
  }
  if (*instance == nullptr) {
    hand_over_to_running_instance(single_instance_socket_file(paths));
    return 0;
  }
  if (auto listening = (*instance)->listen_for_launches(single_instance_socket_file(paths)); !listening) {
    log::warn(log::kLibTarget, "Second launches cannot reach this copy", {{"error", listening.error()}});
  }
  auto invocation = ProgramInvocation::current(argc, argv);
  if (!invocation) {
    write_fatal(kRunFailedPrefix, invocation.error());
    return kFatalExitStatus;
  }
  auto config = desktop_shell_config(context, paths, started_by_webdriver());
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

    // The window-shell extensions, in their fixed order.
    register_opener_extension(shell, context.permissions.global_scope("opener"));
    register_file_access_extension(shell);
    register_dialog_extension(shell);
    auto notifications = register_notification_extension(shell);
    auto launch_at_login =
        register_autostart_extension(shell, LaunchAtLoginConfig{autostart_entry_file(paths, kAppIdentifier),
                                                                shell.app().name, invocation->program});
    register_global_shortcut_extension(shell);
    register_single_instance_extension(shell, *instance);
    register_updater_extension(shell, updater_gate, [&](Shell& target) {
      register_updater(target, updater_options(context, paths, invocation->program));
    });
    // The new image starts with empty queues: the log file is written out and the crash-report client
    // closed (its monitor stopped) before the process is replaced. Nothing of that waits for the
    // network: reports, usage events and update checks still under way are dropped with this image.
    register_process_extension(
        shell, std::move(*invocation),
        [&log_guard](const std::filesystem::path& program, const std::vector<std::string>& arguments) {
          net::stop_all_transfers();
          log_guard.prepare_for_exec();
          std::string failure = platform::exec_program(program, arguments);
          // Still here: this copy goes on running, and sends again.
          net::allow_transfers_again();
          return failure;
        });
    register_positioner_extension(shell);
    register_window_state_extension(shell, window_state_config(paths, is_mini_panel));
    if (auto client = CrashClient::current()) {
      register_crash_report_bridge(shell, client);
    }

    shell.add_window_event_listener(keep_on_top_listener(crash_report_breadcrumbs()));
    shell.add_window_event_listener(settings_close_listener);

    PresentationServices presentation_services;
    presentation_services.sound_player =
        platform::create_canberra_sound_player(shell.app().name, std::string(kAppIdentifier));
    if (auto windows = platform::create_ewmh_screen_windows()) {
      presentation_services.screen_windows = std::move(*windows);
    } else {
      log::warn(log::kLibTarget, "Failed to read the window list; no program counts as full screen",
                {{"error", windows.error()}});
    }
    auto host = std::make_shared<AppHost>(shell, tasks, AnalyticsEvents::for_program(shell.app().version),
                                          std::move(presentation_services));
    // A second launch brings up the settings window (or the wizard while it runs), answered from the
    // event loop once it runs. The shell's state holds the instance, so it holds the host only weakly.
    (*instance)->watch_launches([&shell, weak_host = std::weak_ptr<AppHost>(host)] {
      if (auto live = weak_host.lock()) {
        bring_up_for_second_launch(shell, *live);
      }
    });
    // Log-out (SIGTERM), Control+C and a closed terminal end the program the way the tray's Quit does.
    quit_on_session_signals(shell, share(host, host->timer_events()));
    if (auto toolkit = platform::create_gtk_panel_toolkit(
            context.assets.get("/app-icon.png").value_or(std::vector<std::uint8_t>{}));
        toolkit) {
      host->attach_native_surfaces(std::move(*toolkit), tasks);
    } else {
      log::warn(log::kLibTarget, "Native panels are not available", {{"error", toolkit.error()}});
    }
    const MeetingDeviceUsers devices = meeting_device_users(system_meeting_devices);
    CommandRegistry registry(shell.state(), tasks);
    register_app_commands(registry, shell, host,
                          std::make_shared<ShellSettingsServices>(host, launch_at_login), devices.commands);
    register_presentation_commands(registry, share(host, host->timer_events()));
    register_update_status_commands(registry, updater_gate.enabled, share(host, host->timer_events()));
    shell.set_command_handler([&registry](CommandCall call, ReplySink reply) {
      return registry.dispatch(std::move(call), std::move(reply));
    });
    if (const char* list = started_by_webdriver() ? std::getenv(kCommandListVariable) : nullptr;
        list != nullptr && list[0] != '\0') {
      write_command_list(list, registry.names(), shell.plugin_command_names());
    }

    const auto& icon = context.default_window_icon;
    ShellSetupHost setup_host(shell, host, launch_at_login, notifications,
                              platform::TrayIconPicture{icon.width, icon.height, icon.rgba});
    std::unique_ptr<platform::TrayHostWatch> tray_host;
    auto outcome = shell.run([&](Shell&) {
      tray_host = follow_tray_host(*host);
      SetupServices services{setup_host,
                             shell.state(),
                             tasks,
                             Clock::system(),
                             share(host, host->timer_events()),
                             share(host, host->meeting_notifications()),
                             devices.detector};
      return run_setup_steps(services);
    });
    // The loop has ended: nothing hears of the tray host any more.
    tray_host.reset();
    // No way out waits for the network: usage events, crash reports and update checks or downloads still
    // under way end now, so that the tasks' and senders' ends below come at once.
    net::stop_all_transfers();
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
