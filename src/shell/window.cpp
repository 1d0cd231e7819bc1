/*
 * Builds a GTK window around a web view and turns the toolkit's signals into the shell's window
 * events. Each signal handler gets the `Window::Impl` as its data pointer, so an Impl must
 * disconnect its handlers before it goes. Sizes and positions are logical pixels towards GTK and
 * physical pixels in events. A close that no listener refuses destroys the widget; its destroy
 * signal then sends the last event and has the shell forget the window, which deletes the Impl.
 */
#include "shell/window.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/log.h"
#include "shell/callback_guard.h"
#include "shell/compat.h"
#include "shell/internal.h"

namespace halcyra {
namespace {

// Whether the window that `label` named is still the same object after listeners ran: a listener may
// have destroyed it, which deletes its Impl.
bool still_alive(Shell::Impl& shell, const std::string& label, const Window* window) {
  // The label alone is not enough, as a listener may have destroyed the window and opened another
  // under the same label. `window` may dangle, so it is compared and never followed.
  auto found = shell.windows.find(label);
  return found != shell.windows.end() && found->second.get() == window;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  guarded("window delete", [&] { static_cast<Window::Impl*>(data)->request_close(); });
  // The shell decides, after asking the listeners; GTK must never destroy the window on its own.
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  guarded("window destroy", [&] {
    auto& impl = *static_cast<Window::Impl*>(data);
    if (impl.destroying) {
      return;
    }
    // Set before the listeners run: a close they ask for is then dropped by `request_close`, and a
    // repeated destroy signal returns above instead of sending the event twice.
    impl.destroying = true;
    // A copy, because `forget_window` deletes `impl`, and a reference to the label inside it would
    // dangle during that call.
    const std::string label = impl.description.label;
    WindowEvent event(WindowEventKind::Destroyed, label);
    impl.shell.dispatch_window_event(*impl.owner, event);
    // Deletes `impl`; nothing may touch it afterwards.
    impl.shell.forget_window(label);
  });
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
  guarded("window configure", [&] {
    auto& impl = *static_cast<Window::Impl*>(data);
    int x = 0;
    int y = 0;
    // The event's own x and y leave out the window manager's frame; a Moved event promises the
    // outer position, so GTK is asked for it.
    gtk_window_get_position(impl.window, &x, &y);
    const PhysicalPosition position = impl.to_physical(x, y);
    const PhysicalSize size = impl.to_physical_size(configure->width, configure->height);
    // The first event counts as both a move and a resize, whatever it holds. Later ones report
    // only what changed: a drag from (10, 10) to (20, 10) at scale 2 is stored as (20, 20) and
    // then (40, 20), and sends Moved alone.
    const bool first = !impl.has_geometry;
    const bool moved = first || position != impl.last_position;
    const bool resized = first || size != impl.last_size;
    impl.has_geometry = true;
    impl.last_position = position;
    impl.last_size = size;
    const std::string label = impl.description.label;
    Window* owner = impl.owner;
    if (moved) {
      WindowEvent event(WindowEventKind::Moved, label);
      event.position = position;
      impl.shell.dispatch_window_event(*owner, event);
      if (!still_alive(impl.shell, label, owner)) {
        return;
      }
    }
    if (resized) {
      WindowEvent event(WindowEventKind::Resized, label);
      event.size = size;
      impl.shell.dispatch_window_event(*owner, event);
    }
  });
  // FALSE lets GTK's own handler run, which the window needs to take up its new size.
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* focus, gpointer data) {
  guarded("window focus", [&] {
    auto& impl = *static_cast<Window::Impl*>(data);
    WindowEvent event(WindowEventKind::Focused, impl.description.label);
    // Both focus signals are connected to this handler; `in` tells them apart.
    event.focused = focus->in != 0;
    impl.shell.dispatch_window_event(*impl.owner, event);
  });
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
  guarded("window state", [&] {
    auto& impl = *static_cast<Window::Impl*>(data);
    // This is the complete new state, not just what changed, so each event sets all three flags
    // afresh.
    const auto now = state->new_window_state;
    impl.fullscreen = (now & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    impl.maximized = (now & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    impl.minimized = (now & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
  return FALSE;
}

// Control+Q is the keyboard equivalent of the standard Quit: it ends the program as that menu item does.
gboolean on_key_press(GtkWidget*, GdkEventKey* key, gpointer data) {
  return guarded("window key press", FALSE, [&]() -> gboolean {
    // The mask drops Caps Lock and Num Lock, so the shortcut works with either on; Caps Lock gives
    // the capital Q, hence the two key values. Control+Shift+Q keeps a second modifier and does
    // not match.
    const auto modifiers = key->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers == GDK_CONTROL_MASK && (key->keyval == GDK_KEY_q || key->keyval == GDK_KEY_Q)) {
      static_cast<Window::Impl*>(data)->shell.request_exit(0);
      return TRUE;
    }
    return FALSE;
  });
}

void on_realize(GtkWidget*, gpointer data) {
  guarded("window realize", [&] { static_cast<Window::Impl*>(data)->apply_input_shape(); });
}

}  // namespace

std::string_view window_event_name(WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::CloseRequested:
      return "CloseRequested";
    case WindowEventKind::Destroyed:
      return "Destroyed";
    case WindowEventKind::Moved:
      return "Moved";
    case WindowEventKind::Resized:
      return "Resized";
    case WindowEventKind::Focused:
      return "Focused";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new kind is not handled.
  return "Unknown";
}

// --- Window::Impl ---

Window::Impl::Impl(Shell::Impl& shell_impl, WindowDescription window_description)
    : shell(shell_impl), description(std::move(window_description)) {}

// The null checks let a window whose `build` stopped early be taken apart too. Handlers are
// disconnected before each unref because someone else may still hold the object, and its signals
// would then reach a deleted Impl.
Window::Impl::~Impl() {
  if (cancellable != nullptr) {
    // Script results still on their way must not reach a window that is gone.
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
  }
  if (content != nullptr) {
    g_signal_handlers_disconnect_by_data(content, this);
    g_object_unref(content);
  }
  if (view != nullptr) {
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_unref(view);
  }
  if (window != nullptr) {
    g_signal_handlers_disconnect_by_data(window, this);
    g_object_unref(window);
  }
}

std::expected<void, std::string> Window::Impl::build(Window& owner_window) {
  owner = &owner_window;
  cancellable = g_cancellable_new();
  // GTK owns the new toplevel; the extra reference keeps the pointer valid after the widget is
  // destroyed, until the destructor drops it.
  window = GTK_WINDOW(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window, description.title.c_str());
  gtk_window_set_decorated(window, description.decorations ? TRUE : FALSE);
  // Only recorded here; `apply_size_limits` acts on both once the opening size is known.
  resizable = description.resizable;
  min_size = description.min_inner_size;
  gtk_window_set_skip_taskbar_hint(window, description.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(window, description.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_keep_above(window, description.always_on_top ? TRUE : FALSE);
  always_on_top = description.always_on_top;
  gtk_window_set_focus_on_map(window, description.focus ? TRUE : FALSE);
  if (description.visible_on_all_workspaces) {
    gtk_window_stick(window);
  }
  if (description.background && description.background->alpha < 255 && !use_transparent_visual(window)) {
    // Without a compositor nothing shows through a window: a colour that is not opaque would be drawn
    // black until the page paints, so the toolkit's own opaque background stays.
    description.background.reset();
  }
  if (description.background) {
    paint_window_background(window, *description.background);
  }

  if (auto made = make_web_view(); !made) {
    return made;
  }
  // With 800 x 600 asked for and a minimum of 900 x 500, the window opens at 900 x 600.
  const auto [width, height] =
      within_size_limits(static_cast<int>(std::lround(description.inner_size.width)),
                         static_cast<int>(std::lround(description.inner_size.height)));
  gtk_window_set_default_size(window, width, height);
  apply_size_limits(width, height);
  if (description.position) {
    gtk_window_move(window, static_cast<int>(std::lround(description.position->x)),
                    static_cast<int>(std::lround(description.position->y)));
  } else if (description.centred) {
    auto screens = shell.monitor_list();
    if (screens.empty()) {
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else {
      // Centred on the primary screen in logical pixels; the screens are known in physical ones.
      const MonitorInfo& screen = screens.front();
      // Keeps a factor of zero out of the divisions below.
      const double factor = screen.scale_factor > 0 ? screen.scale_factor : 1.0;
      // A screen 3840 pixels wide at scale 2, starting at 0, is 1920 logical pixels wide, so a
      // window of 800 goes to (1920 - 800) / 2 = 560.
      const double x = screen.position.x / factor + (screen.size.width / factor - width) / 2.0;
      const double y = screen.position.y / factor + (screen.size.height / factor - height) / 2.0;
      gtk_window_move(window, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    }
  }
  if (description.fullscreen) {
    // Recorded at once, as set_fullscreen does: without a window manager no state event comes.
    fullscreen = true;
    gtk_window_fullscreen(window);
  }
  // Connected before the window is shown, so that its first configure and focus events are seen.
  connect_window_signals();
  webkit_web_view_load_uri(view, page_url(description.route).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  // The view may sit in a container instead of directly in the window; GTK draws a child only if
  // its parents are shown as well.
  if (GtkWidget* holder = gtk_bin_get_child(GTK_BIN(window)); holder != GTK_WIDGET(view)) {
    gtk_widget_show(holder);
  }
  if (description.visible) {
    if (description.focus) {
      gtk_widget_show(GTK_WIDGET(window));
    } else {
      compat::show_without_activating(window);
    }
  }
  return {};
}

void Window::Impl::connect_window_signals() {
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  // Runs after GTK's own handler, which creates the GDK window that the input shape is set on.
  g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), this);
}

void Window::Impl::apply_input_shape() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr) {
    return;  // applied again when the window is realized
  }
  // An empty region takes no input, so clicks go to whatever lies beneath; a null region removes
  // the shape and the whole window takes input again.
  if (ignore_cursor) {
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(gdk_window, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
  }
}

void Window::Impl::request_close() {
  if (destroying) {
    return;
  }
  const std::string label = description.label;
  Window* self = owner;
  WindowEvent event(WindowEventKind::CloseRequested, label);
  shell.dispatch_window_event(*self, event);
  if (!event.close_prevented() && still_alive(shell, label, self)) {
    // Emits the destroy signal before it returns, so `on_destroy` has run by then and this Impl is
    // gone; nothing after it may use a member.
    gtk_widget_destroy(GTK_WIDGET(window));
  }
}

double Window::Impl::scale() const {
  return window == nullptr ? 1.0 : static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

PhysicalPosition Window::Impl::to_physical(int x, int y) const {
  const double factor = scale();
  return PhysicalPosition{static_cast<std::int32_t>(std::lround(x * factor)),
                          static_cast<std::int32_t>(std::lround(y * factor))};
}

PhysicalSize Window::Impl::to_physical_size(int width, int height) const {
  const double factor = scale();
  // A negative length would wrap to a huge unsigned number, so it becomes 0 first.
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(std::max(0, width) * factor)),
                      static_cast<std::uint32_t>(std::lround(std::max(0, height) * factor))};
}

void Window::Impl::apply_size(double width, double height) {
  const auto [w, h] = within_size_limits(std::max(1, static_cast<int>(std::lround(width))),
                                         std::max(1, static_cast<int>(std::lround(height))));
  // The size of such a window is fixed, so the fixed size has to change along with the resize.
  if (!resizable) {
    compat::fix_window_size(window, w, h);
  }
  gtk_window_resize(window, w, h);
}

std::pair<int, int> Window::Impl::within_size_limits(int width, int height) const {
  const auto pixels = [](double length) { return std::max(1, static_cast<int>(std::lround(length))); };
  if (max_size) {
    width = std::min(width, pixels(max_size->width));
    height = std::min(height, pixels(max_size->height));
  }
  // The minimum comes last and so wins over a smaller maximum: a width of 800 with maximum 400 and
  // minimum 600 becomes 400, then 600.
  if (min_size) {
    width = std::max(width, pixels(min_size->width));
    height = std::max(height, pixels(min_size->height));
  }
  return {width, height};
}

void Window::Impl::apply_size_limits(int width, int height) {
  if (!resizable) {
    compat::fix_window_size(window, width, height);
    return;
  }
  if (!min_size && !max_size) {
    compat::release_window_size(window);
    return;
  }
  GdkGeometry hints{};
  int mask = 0;
  if (min_size) {
    std::tie(hints.min_width, hints.min_height) = within_size_limits(1, 1);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size) {
    // Limiting a huge size yields the maximum, raised to the minimum where it is lower: maximum
    // 300 with minimum 500 gives 500 for both hints, so they never contradict each other.
    std::tie(hints.max_width, hints.max_height) = within_size_limits(G_MAXINT / 2, G_MAXINT / 2);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
}

void Window::Impl::update_size_limits() {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const auto [w, h] = within_size_limits(width, height);
  apply_size_limits(w, h);
  // Resizes only when the new limits exclude the current size: 800 x 600 under a new minimum of
  // 1000 x 500 becomes 1000 x 600.
  if (w != width || h != height) {
    gtk_window_resize(window, w, h);
  }
}

}  // namespace halcyra
