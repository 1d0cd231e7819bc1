#pragma once

// A window shell on a private display with the window-shell extensions registered in start-up's order,
// each with its files under the test's folder. The URL opener launches nothing (a fake launcher records
// the addresses) and a relaunch replaces no process (a fake exec records it); notifications go to a fake
// unless a test asks for the real notification server.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "display/shell/shell_fixture.h"
#include "shell/extensions/autostart.h"
#include "shell/extensions/dialog.h"
#include "shell/extensions/file_access.h"
#include "shell/extensions/notifications.h"
#include "shell/extensions/opener.h"
#include "shell/extensions/positioner.h"
#include "shell/extensions/process_control.h"
#include "shell/extensions/single_instance.h"
#include "shell/extensions/window_state.h"
#include "support/extension_fakes.h"

namespace halcyra::testing_shell {

class ExtensionsDisplayTest : public ShellDisplayTest {
 public:
  void SetUp() override {
    ShellDisplayTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    const AppPaths& paths = shell->paths();
    opener = register_opener_extension(*shell, permissions().global_scope("opener"), launcher);
    register_file_access_extension(*shell);
    register_dialog_extension(*shell);
    notifications = register_notification_extension(*shell, use_real_notifications() ? nullptr : notifier);
    autostart = register_autostart_extension(
        *shell,
        LaunchAtLoginConfig{autostart_entry_file(paths, kAppIdentifier), "Halcyra", "/usr/bin/halcyra"});
    auto instance = SingleInstance::claim(single_instance_lock_file(paths));
    ASSERT_TRUE(instance.has_value() && *instance);
    register_single_instance_extension(*shell, *instance);
    process = register_process_extension(
        *shell, ProgramInvocation{"/usr/bin/halcyra", {"halcyra", "--minimized"}},
        [this](const std::filesystem::path& program, const std::vector<std::string>& arguments) {
          auto held = shell->state().try_get<SingleInstance>();
          relaunches.push_back(program.string() + " " + arguments.back() +
                               (held && held->held() ? " (lock held)" : " (lock released)"));
          return std::string("Cannot start /usr/bin/halcyra: No such file or directory (os error 2)");
        });
    positioner = register_positioner_extension(*shell);
    window_state = register_window_state_extension(
        *shell, window_state_config(paths, [](std::string_view label) { return label == "mini-panel"; }));
  }

  virtual bool use_real_notifications() const { return false; }

  // What a page's call gives back: {"ok": value} or {"error": the rejection}.
  nlohmann::json call(Window& window, std::string_view expression) {
    const std::string body = "try { return { ok: (await " + std::string(expression) +
                             ") ?? null }; } catch (error) { return { error: String(error) }; }";
    auto result = js(window, body);
    if (!result) {
      ADD_FAILURE() << result.error();
      return nullptr;
    }
    return nlohmann::json::parse(*result);
  }

  static nlohmann::json ok(nlohmann::json value) { return nlohmann::json{{"ok", std::move(value)}}; }
  static nlohmann::json error(std::string text) { return nlohmann::json{{"error", std::move(text)}}; }

  std::shared_ptr<FakeDesktopLauncher> launcher = std::make_shared<FakeDesktopLauncher>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  std::shared_ptr<UrlOpener> opener;
  std::shared_ptr<Notifications> notifications;
  std::shared_ptr<LaunchAtLogin> autostart;
  std::shared_ptr<ProcessControl> process;
  std::shared_ptr<Positioner> positioner;
  std::shared_ptr<WindowStateExtension> window_state;
  std::vector<std::string> relaunches;
};

}  // namespace halcyra::testing_shell
