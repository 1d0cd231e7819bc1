#pragma once

// The shell's inner workings, shared by its source files only. This is the one header of the shell that
// includes GTK and WebKit; the rest of the program sees shell.h and window.h.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/call_router.h"
#include "shell/event_listeners.h"
#include "shell/rebuild_backoff.h"
#include "shell/shell.h"
#include "shell/webkit_library.h"

namespace halcyra {

class PendingReply;

// Gives the EGL loader its drivers back once the web context is made (see use_no_toolkit_gl), so the web
// process, started after it, has them. Main thread.
void restore_gl_for_web_process();

class Shell::Impl {
 public:
  Impl(ShellConfig shell_config, TaskRuntime& task_runtime);
  ~Impl();

  bool is_main_thread() const { return main->is_main_thread(); }
  // An error naming `what` when called off the main thread.
  std::expected<void, std::string> require_main_thread(std::string_view what) const;

  // Hands an event to the listening pages: all of them, or those of one window. Main thread.
  void deliver_event(const std::optional<std::string>& window_label, const std::string& event,
                     const std::string& payload_json);
  // Runs the shell-wide listeners and then the window's own handlers.
  void dispatch_window_event(Window& window, WindowEvent& event);
  // The window's GTK side is gone: forget it (this deletes the Window).
  void forget_window(const std::string& label);

  // The screens: the configured layout, or what the display reports. Main thread.
  std::vector<MonitorInfo> monitor_list() const;
  // Ends the event loop with `code`. Main thread.
  void request_exit(int code);

  // Makes the web context and the anchor; the first window with a page calls it.
  std::expected<void, std::string> make_web_context();
  // Drops from WebKit's memory cache what no open page uses any more.
  void drop_unused_cache();
  void register_builtin_commands();

  // web_process.cpp
  // Makes the hidden anchor view that every page's view is related to.
  void make_anchor();
  // The web process ended (every view in it says so): the pages are rebuilt once, at once or, when it
  // keeps ending soon after each start, after a growing wait (rebuild_backoff.h).
  void web_process_ended(WebKitWebProcessTerminationReason reason, std::string_view seen_by);
  // Puts every window's page into a new web process around a new anchor.
  void rebuild_web_views();

  ShellConfig config;
  TaskRuntime& tasks;
  std::shared_ptr<MainThread> main;
  // The main loop's source that runs the queued tasks: it watches an eventfd that other threads write.
  guint main_tasks_source = 0;
  ManagedState state;
  CallRouter router;
  std::vector<WindowEventListener> listeners;
  LinkHandler link_handler;
  std::function<Window*()> automation_chooser;
  EventListeners events;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  std::vector<std::string> creation_order;

  WebKitWebContext* web_context = nullptr;
  // Every page's view is related to this one, so all pages share one web process.
  WebKitWebView* anchor = nullptr;
  guint rebuild_source = 0;  // the pending rebuild after the web process ended
  RebuildBackoff rebuild_backoff;
  WebKitAutomationSession* automation = nullptr;
  // The page-interface scripts as WebKit objects, made once and shared by every web view.
  std::vector<WebKitUserScript*> page_scripts;
  GMainLoop* loop = nullptr;
  std::vector<guint> signal_sources;
  int exit_code = 0;
  bool exit_requested = false;
};

class Window::Impl {
 public:
  Impl(Shell::Impl& shell_impl, WindowDescription window_description);
  ~Impl();

  // Builds the GTK window and its web view and loads the page.
  std::expected<void, std::string> build(Window& owner_window);

  // window.cpp
  void connect_window_signals();
  void request_close();
  void apply_size(double width, double height);
  // A size within the window's limits, and the limits handed to GTK for a window that is (not) resizable
  // at `width` x `height`.
  std::pair<int, int> within_size_limits(int width, int height) const;
  void apply_size_limits(int width, int height);
  // After a limit changed: the limits applied to the window's current size, which follows them.
  void update_size_limits();
  void apply_input_shape();
  double scale() const;
  PhysicalPosition to_physical(int x, int y) const;
  PhysicalSize to_physical_size(int width, int height) const;

  // web_view.cpp
  // Makes the web view and puts it into the window.
  std::expected<void, std::string> make_web_view();
  // Makes the web view, its content manager and settings, related to the shell's anchor.
  std::expected<void, std::string> make_view_objects();
  // The web process ended: a new view in the new process takes the old one's place in the window and
  // loads the page the old one showed. The window itself (place, size, visibility) is untouched.
  void replace_web_view();
  // Puts the transport with a fresh nonce and the page scripts into the web view for the next load.
  void arm_next_load();
  void on_load_committed();
  void on_script_message(JSCValue* value, WebKitScriptMessageReply* reply);
  bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  Shell::Impl& shell;
  WindowDescription description;
  Window* owner = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  GCancellable* cancellable = nullptr;
  std::vector<WindowEventListener> handlers;
  ContextMenuHandler context_menu_handler;
  // The page's calls still waiting for their reply; refused when the page's process ends.
  std::vector<std::weak_ptr<PendingReply>> pending_replies;

  // The last address of ours the view showed.
  std::string shown_address;
  // The nonce of the page on screen, and the one its successor will get.
  std::string current_nonce;
  std::string armed_nonce;

  bool resizable = true;  // GTK's own flag stays on; see compat::fix_window_size
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool always_on_top = false;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool ignore_cursor = false;
  bool has_geometry = false;
  PhysicalPosition last_position;
  PhysicalSize last_size;
  bool destroying = false;
};

// Script evaluation shared by the window and the tests' helpers.
void evaluate_in_view(WebKitWebView* view, GCancellable* cancellable, std::string_view script,
                      ScriptCallback done);
void call_async_in_view(WebKitWebView* view, GCancellable* cancellable, std::string_view body,
                        ScriptCallback done);

// The window's own colour behind its content (window_chrome.cpp).
void paint_window_background(GtkWindow* window, const Rgba& colour);
// Gives a window that is not made yet a visual with an alpha channel, where a compositor can show what
// lies behind it; false (and nothing changed) where none can.
bool use_transparent_visual(GtkWindow* window);
// The title strip of a window: its title and minimise and close buttons that act on the window as a title
// bar's do (window_chrome.cpp).
GtkWidget* make_title_strip(Window::Impl& window);

// Monitors as the display reports them, and the pointer's place on the desktop in physical pixels
// (monitors_gdk.cpp).
std::vector<MonitorInfo> display_monitors();
std::optional<PhysicalPosition> pointer_position();

}  // namespace halcyra
