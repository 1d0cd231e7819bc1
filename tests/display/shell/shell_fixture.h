#pragma once

// A window shell on a private display with a small set of test pages, the program's own page-interface
// scripts and window permission set (every window of the program but "cursor-badge" may call the granted
// window-shell commands), and a few application commands. Every wait
// is bounded, and a watchdog ends the test binary if a test still runs after a minute, so a bug fails
// instead of hanging.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "context/asset_builder.h"
#include "context/embedded_data.h"
#include "core/commands.h"
#include "core/log.h"
#include "shell/context_glue.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "support/temp_dir.h"

namespace halcyra::testing_shell {

inline std::string page(std::string_view title, std::string_view body = "") {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
         "</title></head><body>" + std::string(body) + "</body></html>";
}

// The pages the tests load, in an asset table of their own. The start page loads an ES module, as the
// real pages do.
inline context::OwnedAssetTable test_pages() {
  auto table = context::OwnedAssetTable::create({
      {"/index.html", page("index", "<script type=\"module\" src=\"/app.js\"></script>")},
      {"/app.js", "window.__moduleLoaded = true;"},
      {"/settings.html", page("settings")},
      {"/mini-panel.html", page("mini-panel")},
      {"/overlay.html", page("overlay")},
      {"/frame-host.html", page("frame host", "<iframe src=\"/frame.html\"></iframe>")},
      // A frame inside a page of ours: it sees no transport, and what it posts itself is refused.
      {"/frame.html", page("frame", R"(<script>
        window.parent.__frameHasTransport = !!window.__HALCYRA_IPC__;
        window.webkit.messageHandlers.halcyra.postMessage({cmd: 'echo', args: {from: 'frame'}, nonce: 'guessed'})
          .then((text) => { window.parent.__frameReply = text; },
                (error) => { window.parent.__frameReply = 'rejected: ' + error; });
      </script>)")},
  });
  if (!table) {
    ADD_FAILURE() << table.error();
    std::abort();
  }
  return std::move(*table);
}

class ShellDisplayTest : public testing::Test {
 public:
  void SetUp() override {
    m_watchdog =
        std::jthread([name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())](
                         std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          if (!wake.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; })) {
            if (!stop.stop_requested()) {
              std::fprintf(stderr, "watchdog: %s still runs after 60 s; ending the test binary\n",
                           name.c_str());
              std::abort();
            }
          }
        });
    ShellConfig config;
    config.app = AppInfo{"Halcyra", "1.0.3", "org.halcyra.Halcyra"};
    config.paths = AppPaths::under(m_dir.path());
    config.assets = m_pages.table();
    // The program's own page-interface scripts and window permission set.
    const auto scripts = context::page_interface_scripts();
    config.page_scripts.assign(scripts.begin(), scripts.end());
    config.access = access_test_from(m_permissions);
    const auto icon = context::default_window_icon_rgba();
    config.default_icon = WindowIcon{context::kDefaultWindowIconSize, context::kDefaultWindowIconSize, icon};
    configure(config);
    auto made = Shell::create(std::move(config), m_tasks);
    ASSERT_TRUE(made.has_value()) << made.error();
    shell = std::move(*made);
    commands = std::make_unique<CommandRegistry>(shell->state(), m_tasks);
    add_commands(*commands);
    shell->set_command_handler([this](CommandCall call, ReplySink reply) {
      return commands->dispatch(std::move(call), std::move(reply));
    });
  }

  void TearDown() override {
    m_tasks.shutdown();
    shell.reset();
    m_watchdog.request_stop();
  }

  // Lets a test adjust the configuration before the shell is made.
  virtual void configure(ShellConfig&) {}

  // "echo" answers its arguments on the main thread; "double_later" doubles "value" on a worker;
  // "skip_break" refuses as a break-control command does.
  virtual void add_commands(CommandRegistry& registry) {
    registry.add("echo", CommandThread::Main, [this](CommandContext& context) -> CommandReply {
      ++echo_calls;
      return reply_json(context.call().args);
    });
    registry.add("double_later", CommandThread::Task, [this](CommandContext& context) -> CommandReply {
      auto value = context.arg<std::uint32_t>("value");
      if (!value) {
        return std::unexpected(value.error());
      }
      worker_replied = !shell->main_thread().is_main_thread();
      return reply_json(*value * 2);
    });
    registry.add("skip_break", CommandThread::Main, [](CommandContext&) -> CommandReply {
      return std::unexpected(std::string("Skip not allowed in current discipline mode"));
    });
  }

  // Turns the main loop until `done` holds; false after `timeout`.
  bool spin_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A heartbeat, so that a blocking iteration comes back to look at `done` and the clock.
    guint heartbeat = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = false;
    while (!(reached = done()) && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(heartbeat);
    return reached;
  }

  // Runs the body of an async function in a window's page and returns its value as JSON text.
  ScriptResult js(Window& window, std::string_view body) {
    std::optional<ScriptResult> result;
    window.call_async_function(body, [&](ScriptResult outcome) { result = std::move(outcome); });
    if (!spin_until([&] { return result.has_value(); })) {
      return std::unexpected(std::string("the script did not finish in time"));
    }
    return *result;
  }

  // Creates a window and waits until its page has loaded with the bridge in place.
  Window* open(WindowDescription description) {
    auto made = shell->create_window(std::move(description));
    if (!made) {
      ADD_FAILURE() << made.error();
      return nullptr;
    }
    Window* window = *made;
    const bool ready = spin_until([&] {
      auto state = js(*window,
                      "return document.readyState === 'complete' && location.protocol === 'halcyra:' && "
                      "!!window.__HALCYRA_SHELL__;");
      return state && *state == "true";
    });
    if (!ready) {
      ADD_FAILURE() << "the page of " << window->label() << " did not load";
      return nullptr;
    }
    return window;
  }

  Window* open(std::string label, std::string route) {
    WindowDescription description;
    description.label = std::move(label);
    description.route = std::move(route);
    description.inner_size = {400, 300};
    return open(std::move(description));
  }

  TempDir& dir() { return m_dir; }
  const context::OwnedAssetTable& pages() const { return m_pages; }
  const context::PermissionAuthority& permissions() const { return m_permissions; }

  std::unique_ptr<Shell> shell;
  std::unique_ptr<CommandRegistry> commands;
  std::atomic<int> echo_calls = 0;
  std::atomic<bool> worker_replied = false;

 private:
  static context::PermissionAuthority window_permissions() {
    auto permissions = context::build_window_permissions();
    if (!permissions) {
      ADD_FAILURE() << permissions.error();
      std::abort();
    }
    return std::move(*permissions);
  }

  // Declared before the shell's users so that they outlive it.
  context::OwnedAssetTable m_pages = test_pages();
  context::PermissionAuthority m_permissions = window_permissions();
  TempDir m_dir;
  TaskRuntime m_tasks{2};
  std::jthread m_watchdog;
};

}  // namespace halcyra::testing_shell
