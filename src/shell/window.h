#pragma once

// A labelled top-level window with one web view that shows a page of ours. Windows are made by the
// shell from a WindowDescription and live until they are destroyed (a close request that no handler
// refuses, or destroy()). Every method is for the main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/geometry.h"

namespace halcyra {

class Window;

// An sRGB colour with alpha, 0-255 each.
struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Rgba&) const = default;
};

struct WindowDescription {
  std::string label;
  std::string route = "/";  // the page: "/settings", "/overlay?preview=1"
  std::string title;
  LogicalSize inner_size{800, 600};
  // The smallest inner size the window may have, also when it is not resizable and a page asks for less.
  std::optional<LogicalSize> min_inner_size;
  // The top-left corner of the window on the desktop in logical pixels. Unset: centred when `centred`,
  // otherwise where the window manager puts it.
  std::optional<LogicalPosition> position;
  bool centred = false;  // on the primary screen
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool skip_taskbar = false;
  bool always_on_top = false;
  bool focus = true;  // take the focus when first shown
  bool visible_on_all_workspaces = false;
  // Asks the window manager to show the window full screen on the screen where it is placed. Without a
  // window manager the window keeps the size and position it was given.
  bool fullscreen = false;
  // The colour of the window and of its web view until the page paints.
  std::optional<Rgba> background;
  // Runs in the page's main frame at document start on every load, before the page's own scripts.
  std::string init_script;
  // A thin strip over the top of the page with the title and minimise and close buttons: the title bar
  // of a window that has no decorations because it covers a whole screen.
  bool title_strip = false;
};

enum class WindowEventKind : std::uint8_t { CloseRequested, Destroyed, Moved, Resized, Focused };

// The event's name as logs and breadcrumbs show it: "CloseRequested", "Destroyed", "Moved", "Resized",
// "Focused".
std::string_view window_event_name(WindowEventKind kind);

class WindowEvent {
 public:
  WindowEvent(WindowEventKind kind, std::string label) : m_kind(kind), m_label(std::move(label)) {}

  WindowEventKind kind() const { return m_kind; }
  std::string_view name() const { return window_event_name(m_kind); }
  const std::string& label() const { return m_label; }

  // Moved: the new outer position; Resized: the new inner size; Focused: whether the window has the
  // focus now. Physical pixels.
  PhysicalPosition position;
  PhysicalSize size;
  bool focused = false;

  // A handler of a close request keeps the window open by calling this.
  void prevent_close() { m_close_prevented = true; }
  bool close_prevented() const { return m_close_prevented; }

 private:
  WindowEventKind m_kind;
  std::string m_label;
  bool m_close_prevented = false;
};

using WindowEventListener = std::function<void(Window& window, WindowEvent& event)>;

// The result of a script run in a page: the JSON text of its value ("null" for undefined), or the
// error text of a script that failed.
using ScriptResult = std::expected<std::string, std::string>;
using ScriptCallback = std::function<void(ScriptResult)>;

enum class SizeUnit : std::uint8_t { Logical, Physical };

// A secondary click (or the menu key) in a page that the page itself left alone. `toolkit_event` is the
// toolkit's record of that click (a GdkEvent), for a menu to open in its place; it lives during the call.
struct ContextMenuRequest {
  const void* toolkit_event = nullptr;
};
// Shows a menu of its own and answers true, or answers false to leave the web view's own menu.
using ContextMenuHandler = std::function<bool(const ContextMenuRequest& request)>;

class Window {
 public:
  class Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const;

  // Shows the window and lets the window manager focus it, as a newly opened window is.
  void show();
  // Shows the window without asking for the focus (and without un-minimising it).
  void show_without_activating();
  void hide();
  void set_focus();
  // Puts the window in front of the others without giving it the focus.
  void raise_without_activating();
  void unminimize();
  // Asks the window to close: the event listeners see a close request and may refuse it.
  void close();
  // Destroys the window at once, without a close request.
  void destroy();

  void set_title(std::string_view title);
  std::string title() const;
  void set_size(double width, double height, SizeUnit unit = SizeUnit::Logical);
  // The limits of the inner size in logical pixels; none removes a limit. A window that is not resizable
  // is brought within them at once; a maximum below the minimum gives way to it.
  void set_min_size(std::optional<LogicalSize> size);
  void set_max_size(std::optional<LogicalSize> size);
  void set_position(LogicalPosition position);
  void set_always_on_top(bool on);
  void set_decorations(bool on);
  void set_resizable(bool on);
  void set_fullscreen(bool on);
  void set_skip_taskbar(bool on);
  void set_ignore_cursor_events(bool ignore);
  void set_visible_on_all_workspaces(bool on);
  void toggle_maximize();
  // Lets the user move the window with the pointer, as from a title bar.
  void start_dragging();

  PhysicalSize inner_size() const;
  PhysicalSize outer_size() const;
  PhysicalPosition inner_position() const;
  PhysicalPosition outer_position() const;
  double scale_factor() const;
  bool is_visible() const;
  bool is_focused() const;
  bool is_decorated() const;
  bool is_resizable() const;
  bool is_fullscreen() const;
  bool is_maximized() const;
  bool is_minimized() const;
  bool is_always_on_top() const;
  bool is_enabled() const;
  std::string theme() const;  // "light" or "dark"

  // The page's address as the web view has it now.
  std::string url() const;
  // Loads another route of ours ("/settings?section=about").
  void navigate(std::string_view route);
  // Loads an address of our origin ("halcyra://localhost/settings?section=about"); any other address is
  // refused with an error.
  std::expected<void, std::string> load_url(std::string_view url);

  // Runs a script in the page. The callback, when given, gets the script's value as JSON text.
  void evaluate_script(std::string_view script, ScriptCallback done = {});
  // Runs the body of an async function in the page and waits for the promise it returns.
  void call_async_function(std::string_view body, ScriptCallback done);

  // Adds a handler for this window's events; handlers run after the shell-wide listeners.
  void on_event(WindowEventListener listener);
  // What a secondary click in the page opens; none (the start) leaves the web view's own menu.
  void set_context_menu_handler(ContextMenuHandler handler);

  Impl& impl() { return *m_impl; }
  const Impl& impl() const { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace halcyra
