// The operations of a window, for the rest of the program and for the pages' "plugin:window|..." calls.

#include <fmt/format.h>

#include <cmath>

#include "shell/compat.h"
#include "shell/internal.h"
#include "shell/page_requests.h"
#include "shell/window.h"

namespace halcyra {

Window::Window(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defaulted here, where Impl is a complete type: std::unique_ptr needs that to delete it.
Window::~Window() = default;

const std::string& Window::label() const {
  return m_impl->description.label;
}

void Window::show() {
  gtk_widget_show(GTK_WIDGET(m_impl->window));
}

void Window::show_without_activating() {
  compat::show_without_activating(m_impl->window);
}

void Window::hide() {
  gtk_widget_hide(GTK_WIDGET(m_impl->window));
}

void Window::set_focus() {
  compat::present_now(m_impl->window);
}

void Window::raise_without_activating() {
  // A window that is not realised yet has no GdkWindow to raise, so the call then does nothing.
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_impl->window))) {
    gdk_window_raise(surface);
  }
}

void Window::unminimize() {
  gtk_window_deiconify(m_impl->window);
}

// Only asks: the request goes the same way as the title strip's close button, past the listeners.
// destroy() skips the request and takes the window down directly.
void Window::close() {
  m_impl->request_close();
}

void Window::destroy() {
  // Stops a second destruction when this is called again while one is under way or after the
  // widget is gone.
  if (m_impl->destroying || m_impl->window == nullptr) {
    return;
  }
  // The destroy signal forgets the window, which deletes this object: nothing may follow this call.
  gtk_widget_destroy(GTK_WIDGET(m_impl->window));
}

void Window::set_title(std::string_view title) {
  // The view need not end in a zero byte, so GTK is given the text of the stored copy.
  m_impl->description.title = std::string(title);
  gtk_window_set_title(m_impl->window, m_impl->description.title.c_str());
}

std::string Window::title() const {
  const char* title = gtk_window_get_title(m_impl->window);
  return title == nullptr ? std::string() : std::string(title);
}

void Window::set_size(double width, double height, SizeUnit unit) {
  // apply_size() gets logical units. At a scale of 2, a physical 1600 x 1200 becomes 800 x 600.
  if (unit == SizeUnit::Physical) {
    const double factor = m_impl->scale();
    width /= factor;
    height /= factor;
  }
  m_impl->apply_size(width, height);
}

// An empty value replaces the earlier limit like any other; update_size_limits() then works from
// the stored members, so they must be set first.
void Window::set_min_size(std::optional<LogicalSize> size) {
  m_impl->min_size = size;
  m_impl->update_size_limits();
}

void Window::set_max_size(std::optional<LogicalSize> size) {
  m_impl->max_size = size;
  m_impl->update_size_limits();
}

void Window::set_position(LogicalPosition position) {
  // GTK takes whole units. Halves round away from zero: 10.5 becomes 11 and -10.5 becomes -11.
  gtk_window_move(m_impl->window, static_cast<int>(std::lround(position.x)),
                  static_cast<int>(std::lround(position.y)));
}

void Window::set_always_on_top(bool on) {
  // is_always_on_top() answers from this flag, so it tells what was last asked for, not what the
  // window manager made of it.
  m_impl->always_on_top = on;
  gtk_window_set_keep_above(m_impl->window, on ? TRUE : FALSE);
}

void Window::set_decorations(bool on) {
  gtk_window_set_decorated(m_impl->window, on ? TRUE : FALSE);
}

void Window::set_resizable(bool on) {
  if (on == m_impl->resizable) {
    return;
  }
  m_impl->resizable = on;
  m_impl->update_size_limits();
}

void Window::set_fullscreen(bool on) {
  // Recorded at once: without a window manager (or before it answers) no state event may come.
  m_impl->fullscreen = on;
  if (on) {
    gtk_window_fullscreen(m_impl->window);
  } else {
    gtk_window_unfullscreen(m_impl->window);
  }
}

void Window::set_skip_taskbar(bool on) {
  gtk_window_set_skip_taskbar_hint(m_impl->window, on ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(m_impl->window, on ? TRUE : FALSE);
}

void Window::set_ignore_cursor_events(bool ignore) {
  // apply_input_shape() takes no argument, so the flag has to be set before the call.
  m_impl->ignore_cursor = ignore;
  m_impl->apply_input_shape();
}

void Window::set_visible_on_all_workspaces(bool on) {
  if (on) {
    gtk_window_stick(m_impl->window);
  } else {
    gtk_window_unstick(m_impl->window);
  }
}

void Window::toggle_maximize() {
  // A window of fixed size ignores the toggle in both directions.
  if (!m_impl->resizable) {
    return;
  }
  // The flag is read but not changed here, unlike in set_fullscreen(): a second toggle before it
  // is updated repeats the same request.
  if (m_impl->maximized) {
    gtk_window_unmaximize(m_impl->window);
  } else {
    gtk_window_maximize(m_impl->window);
  }
}

void Window::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_impl->window));
  GdkSeat* seat = display == nullptr ? nullptr : gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  // Without a display, a seat or a pointer there is no position to start from, and no drag begins.
  if (pointer == nullptr) {
    return;
  }
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The drag starts as if mouse button 1 were held at the pointer's place on the screen. No input
  // event is at hand here, hence GDK_CURRENT_TIME.
  gtk_window_begin_move_drag(m_impl->window, 1, x, y, GDK_CURRENT_TIME);
}

PhysicalSize Window::inner_size() const {
  int width = 0;
  int height = 0;
  // GTK's size leaves out the title bar and borders that the window manager adds.
  gtk_window_get_size(m_impl->window, &width, &height);
  return m_impl->to_physical_size(width, height);
}

PhysicalSize Window::outer_size() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_impl->window));
  // Before the window is realised no frame is known, so the inner size stands in for the outer
  // one.
  if (gdk_window == nullptr) {
    return inner_size();
  }
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return m_impl->to_physical_size(frame.width, frame.height);
}

PhysicalPosition Window::inner_position() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_impl->window));
  // Here the fallback runs the other way: outer_position() needs only the GtkWindow, not its
  // GdkWindow.
  if (gdk_window == nullptr) {
    return outer_position();
  }
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  return m_impl->to_physical(x, y);
}

PhysicalPosition Window::outer_position() const {
  int x = 0;
  int y = 0;
  gtk_window_get_position(m_impl->window, &x, &y);
  return m_impl->to_physical(x, y);
}

double Window::scale_factor() const {
  return m_impl->scale();
}
bool Window::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(m_impl->window)) != FALSE;
}
bool Window::is_focused() const {
  return gtk_window_is_active(m_impl->window) != FALSE;
}
bool Window::is_decorated() const {
  return gtk_window_get_decorated(m_impl->window) != FALSE;
}
bool Window::is_resizable() const {
  return m_impl->resizable;
}
bool Window::is_fullscreen() const {
  // Turns true as soon as set_fullscreen(true) is called, possibly before the screen shows it.
  return m_impl->fullscreen;
}
bool Window::is_maximized() const {
  return m_impl->maximized;
}
bool Window::is_minimized() const {
  return m_impl->minimized;
}
bool Window::is_always_on_top() const {
  return m_impl->always_on_top;
}
bool Window::is_enabled() const {
  return gtk_widget_is_sensitive(GTK_WIDGET(m_impl->window)) != FALSE;
}
std::string Window::theme() const {
  // Follows the desktop's preference, so every window gives the same answer.
  return compat::prefers_dark_theme() ? "dark" : "light";
}

std::string Window::url() const {
  // Empty both without a web view and while the view has no address yet.
  const char* uri = m_impl->view == nullptr ? nullptr : webkit_web_view_get_uri(m_impl->view);
  return uri == nullptr ? std::string() : std::string(uri);
}

// Takes a route, which page_url() turns into a full address; load_url() takes the full address
// itself and checks it first.
void Window::navigate(std::string_view route) {
  webkit_web_view_load_uri(m_impl->view, page_url(route).c_str());
}

std::expected<void, std::string> Window::load_url(std::string_view url) {
  // A refused address leaves the current page as it is. Success means only that loading was
  // started, since WebKit loads asynchronously.
  if (!is_own_origin(url)) {
    return std::unexpected(fmt::format("Not an address of the program's pages: {}", url));
  }
  webkit_web_view_load_uri(m_impl->view, std::string(url).c_str());
  return {};
}

void Window::evaluate_script(std::string_view script, ScriptCallback done) {
  evaluate_in_view(m_impl->view, m_impl->cancellable, script, std::move(done));
}

void Window::call_async_function(std::string_view body, ScriptCallback done) {
  call_async_in_view(m_impl->view, m_impl->cancellable, body, std::move(done));
}

void Window::on_event(WindowEventListener listener) {
  // Listeners add up in the order they were registered, whereas the context menu has one handler,
  // which a later call replaces.
  m_impl->handlers.push_back(std::move(listener));
}

void Window::set_context_menu_handler(ContextMenuHandler handler) {
  m_impl->context_menu_handler = std::move(handler);
}

}  // namespace halcyra
