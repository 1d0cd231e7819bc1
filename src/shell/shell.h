#pragma once

// The window shell: the GTK main loop on the main thread, labelled windows with web views that show the
// embedded pages through our own scheme, the bridge between page scripts and native commands, events to
// the pages, the managed state and the dispatch of work to the main thread.
//
// Start-up makes one Shell, registers what it needs (the command handler, the extensions' window-shell
// commands, window-event listeners) and calls run(), which runs the set-up steps once the loop is ready,
// then creates the declared windows, and returns only when exit() is called.
//
// Thread rules: main_thread(), state(), post(), emit(), emit_to() and exit() may be called from any
// thread. Everything else is for the main thread and refuses other threads with an error.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.h"
#include "core/command_types.h"
#include "core/managed_state.h"
#include "core/paths.h"
#include "core/task_runtime.h"
#include "shell/geometry.h"
#include "shell/main_thread.h"
#include "shell/page_requests.h"
#include "shell/window.h"

namespace halcyra {

// An icon's pixels: 8-bit RGBA, rows from the top.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// Who makes a page call: the calling window and web view (one web view per window, same label), and
// whether the page is one of our own (always, since the bridge takes messages only from those).
struct CallOrigin {
  std::string window_label;
  std::string webview_label;
  bool local = true;
};

// Whether the window permission set grants `command` ("plugin:window|show") to the caller.
using AccessTest = std::function<bool(std::string_view command, const CallOrigin& origin)>;

// The application's command dispatcher: takes every call whose name has no "plugin:" prefix and returns
// whether it knows the name. A name it does not know is refused with "Command {} not found" by the shell,
// and `reply` is then never called; a known one is answered through `reply` exactly once.
using CommandHandler = std::function<bool(CommandCall call, ReplySink reply)>;

// A click on a web, e-mail or telephone link in a page. The page itself never leaves our origin; the
// URL opener decides what to do with the address.
struct LinkClick {
  std::string url;
  std::string window_label;
};
using LinkHandler = std::function<void(const LinkClick& click)>;

struct ShellConfig {
  AppInfo app;
  AppPaths paths;  // the data folder holds the web views' storage and the imported backgrounds
  // The embedded pages; the data it refers to must outlive the shell. Unset: no page is served.
  std::optional<context::AssetTable> assets;
  // The page-interface scripts, injected after the shell's transport into every page, in this order.
  // Read once, while the shell is made.
  std::vector<std::string_view> page_scripts;
  // Unset: every window-shell command is refused.
  AccessTest access;
  // The icon of windows that bring none of their own.
  std::optional<WindowIcon> default_icon;
  // Made, in this order, when the loop is ready and before the set-up steps run.
  std::vector<WindowDescription> declared_windows;
  // Screens to report instead of asking the display (tests; see parse_monitor_layout).
  std::optional<std::vector<MonitorInfo>> monitor_layout;
  // Lets a WebDriver session (WebKitWebDriver) drive the web views.
  bool automation_allowed = false;
};

using SetupSteps = std::function<std::expected<void, std::string>(class Shell& shell)>;

// Every page is painted in software, so our process needs no OpenGL of its own: without this, opening
// the display loads the GL driver and starts its threads in our process, and making the web context
// makes an EGL display (the GL driver and its LLVM, some 12 MiB of private memory) that nothing in our
// process draws with. It sets GDK_GL=disable and lets the EGL loader find no driver until the web context
// is made; the web process, which needs its EGL display, is started after that without the setting.
// Call it first in main, before any other thread exists (it sets environment variables), and only in the
// program: a variable the user set is left as it is, and the applications the program opens start without
// the ones it set.
void use_no_toolkit_gl();

// The pages' scripts run in JavaScriptCore's interpreter, without its compilers: our pages are small and
// mostly wait, and the compilers' code and data cost the web process some 3.5 MiB with the settings page
// alone and 6 MiB more with the mini panel. It sets JSC_useJIT=0, which the web process inherits; call it
// with use_no_toolkit_gl. A value the user set is left as it is; the applications the program opens start
// without the one it set.
void use_script_interpreter();

// WebKit's watch of the machine's memory stays off: a thread in our process that reads /proc/meminfo and
// the cgroup's files a byte at a time every 5 s (some 800 reads each time, 0.04 % of a core all day) to
// tell the web process when the machine runs short. Our web process holds some 30 MiB; its own check of
// its own memory stays. It sets WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1; call it with
// use_no_toolkit_gl. A value the user set is left as it is; the applications the program opens start
// without the one it set.
void use_no_memory_pressure_monitor();

class Shell {
 public:
  class Impl;

  // Opens the display and prepares the web views' context. Call on the thread that will run the loop.
  static std::expected<std::unique_ptr<Shell>, std::string> create(ShellConfig config, TaskRuntime& tasks);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // --- any thread ---
  MainThread& main_thread();
  ManagedState& state();
  const AppInfo& app() const;
  const AppPaths& paths() const;
  // Queues work for the main thread (runs it at once on the main thread).
  std::expected<void, std::string> post(MainThread::Task task);
  // Queues `task` for the main thread once `delay` has passed: a timer of the main loop, so no thread
  // waits for it. Fails once the loop has ended; a task still waiting then is dropped.
  std::expected<void, std::string> post_after(std::chrono::milliseconds delay, MainThread::Task task);
  // Sends an event to every page that listens for it. The payload is JSON text.
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload_json);
  // Sends an event to the page of one window, if it listens for it.
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           std::string_view payload_json);
  // Hands a JSON value to a callback that a window's page registered with the transport (the callback id
  // an extension command received, such as the updater's progress channel).
  std::expected<void, std::string> run_page_callback(std::string_view label, std::uint32_t callback_id,
                                                     std::string_view value_json);
  // Ends the event loop; run() then returns `code`.
  void exit(int code);

  // --- main thread, before run() ---
  void set_command_handler(CommandHandler handler);
  // Registers a window-shell command of an extension under its full name ("plugin:opener|open_url").
  // Calls reach it only when the permission set grants them to the calling window.
  void add_plugin_command(std::string name, CommandThread thread, CommandBody body);
  // The same for a command that answers later (see DeferredCommandBody in core/command_types.h); its body
  // runs on the main thread.
  void add_deferred_plugin_command(std::string name, DeferredCommandBody body);
  // The names of the window-shell commands registered so far (the shell's own and the extensions'), sorted.
  std::vector<std::string> plugin_command_names() const;
  // Listens to every event of every window; listeners run in the order they were added.
  void add_window_event_listener(WindowEventListener listener);
  void set_link_handler(LinkHandler handler);
  // Chooses the window whose web view a WebDriver session drives first (default: the oldest window).
  void set_automation_window_chooser(std::function<Window*()> chooser);
  // Calls `handler` with the signal's number on the main thread, from the event loop (never inside the
  // signal handler), whenever SIGTERM (what a desktop session sends at log-out), SIGINT or SIGHUP arrives.
  // They no longer end the process by themselves: the handler is expected to quit.
  void add_quit_signal_handler(std::function<void(int signal)> handler);

  // --- main thread ---
  std::expected<Window*, std::string> create_window(WindowDescription description);
  Window* window(std::string_view label);
  std::vector<std::string> window_labels() const;
  // Runs a script in a window's page; the result is dropped.
  std::expected<void, std::string> evaluate_script(std::string_view label, std::string_view script);

  // The screens, the primary one first.
  std::expected<std::vector<MonitorInfo>, std::string> monitors() const;
  std::optional<MonitorInfo> primary_monitor() const;
  PhysicalPosition cursor_position() const;

  // Calls the set-up hook of the asset table, then `setup`, then creates the declared windows, and turns
  // the loop until exit(). Returns the exit code, or the error of the set-up steps or of a declared window
  // (the loop then stops at once).
  std::expected<int, std::string> run(SetupSteps setup);

  Impl& impl() { return *m_impl; }

 private:
  explicit Shell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

// The same, through the application handle that callers hold.
template <typename F>
auto run_on_main_thread_with_result(Shell& shell, F closure) {
  return run_on_main_thread_with_result(shell.main_thread(), std::move(closure));
}

}  // namespace halcyra
