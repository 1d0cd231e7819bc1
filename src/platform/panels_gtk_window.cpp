// The GTK panels' windows: showing them, the cursor, clicks and hovering, shapes and the spinning ring.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/panels_gtk_internal.h"

namespace halcyra::platform::gtk_panels {

GtkPanelWindow::GtkPanelWindow(GtkPanelToolkit& toolkit, const PanelWindowSpec& spec)
    : m_toolkit(toolkit), m_frame(spec.frame), m_accepts_mouse(spec.accepts_mouse), m_shadow(spec.shadow) {
  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(m_window);
  GtkWindow* window = GTK_WINDOW(m_window);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  // Never the keyboard focus: not when shown, not when clicked.
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_widget_set_app_paintable(m_window, TRUE);
  m_tree[kRootView].frame = PanelRect{0, 0, spec.frame.width, spec.frame.height};
  follow_compositing();
  g_signal_connect(gtk_widget_get_screen(m_window), "composited-changed", G_CALLBACK(on_composited_changed),
                   this);

  gtk_widget_add_events(m_window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                      GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(m_window, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(m_window, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(m_window, "button-release-event", G_CALLBACK(on_release), this);
  g_signal_connect(m_window, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(m_window, "leave-notify-event", G_CALLBACK(on_leave), this);
}

GtkPanelWindow::~GtkPanelWindow() {
  if (m_spin_source != 0) {
    g_source_remove(m_spin_source);
  }
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(m_window), this);
  g_signal_handlers_disconnect_by_data(m_window, this);
  gtk_widget_destroy(m_window);
  g_object_unref(m_window);
  if (m_shadow_mask != nullptr) {
    cairo_surface_destroy(m_shadow_mask);
  }
}

int GtkPanelWindow::margin() const {
  return m_shadow && m_alpha ? kShadowMargin : 0;
}

void GtkPanelWindow::follow_compositing() {
  GdkScreen* screen = gtk_widget_get_screen(m_window);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  const bool alpha = rgba != nullptr && gdk_screen_is_composited(screen);
  if (m_visual_chosen && alpha == m_alpha) {
    return;
  }
  // A window's visual is fixed once it is realized: a window made already is hidden, unrealized and
  // made again. Without this, a window with an alpha channel shows black wherever it is transparent once
  // the compositor goes, and one without keeps its cut-out edges and no shadow once one comes.
  const bool shown = gtk_widget_get_visible(m_window);
  if (gtk_widget_get_realized(m_window)) {
    gtk_widget_hide(m_window);
    gtk_widget_unrealize(m_window);
  }
  m_visual_chosen = true;
  m_alpha = alpha;
  gtk_widget_set_visual(m_window, alpha ? rgba : gdk_screen_get_system_visual(screen));
  size_window();
  move_window();
  set_input_shape();
  if (shown) {
    present();
  }
}

void GtkPanelWindow::on_composited_changed(GdkScreen*, gpointer self) {
  guarded([&] { static_cast<GtkPanelWindow*>(self)->follow_compositing(); });
}

void GtkPanelWindow::size_window() {
  const int width = std::max(1, static_cast<int>(std::lround(m_frame.width))) + 2 * margin();
  const int height = std::max(1, static_cast<int>(std::lround(m_frame.height))) + 2 * margin();
  gtk_widget_set_size_request(m_window, width, height);
  gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
  gtk_window_resize(GTK_WINDOW(m_window), width, height);
}

void GtkPanelWindow::move_window() {
  gtk_window_move(GTK_WINDOW(m_window), static_cast<int>(std::lround(m_frame.x)) - margin(),
                  static_cast<int>(std::lround(m_frame.y)) - margin());
}

void GtkPanelWindow::set_input_shape() {
  if (!m_accepts_mouse) {
    // An empty input shape: every click reaches the window below.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(m_window, nothing);
    cairo_region_destroy(nothing);
  } else if (margin() > 0) {
    // Only the card takes clicks; a click on its shadow reaches the window below.
    const cairo_rectangle_int_t card{margin(), margin(),
                                     std::max(1, static_cast<int>(std::lround(m_frame.width))),
                                     std::max(1, static_cast<int>(std::lround(m_frame.height)))};
    cairo_region_t* region = cairo_region_create_rectangle(&card);
    gtk_widget_input_shape_combine_region(m_window, region);
    cairo_region_destroy(region);
  } else {
    // The whole window, or where it is shaped, the shape.
    gtk_widget_input_shape_combine_region(m_window, nullptr);
  }
}

std::pair<double, double> GtkPanelWindow::card_point(double x, double y) const {
  return {x - margin(), y - margin()};
}

void GtkPanelWindow::refresh() {
  update_shape();
  update_spinning();
  gtk_widget_queue_draw(m_window);
}

void GtkPanelWindow::show() {
  follow_compositing();
  present();
}

void GtkPanelWindow::present() {
  move_window();
  update_shape();
  gtk_widget_show(m_window);
  if (GdkWindow* window = gtk_widget_get_window(m_window)) {
    gdk_window_raise(window);
  }
  update_spinning();
}

void GtkPanelWindow::push_hand_cursor() {
  if (m_cursor_depth++ == 0) {
    if (GdkWindow* window = gtk_widget_get_window(m_window)) {
      GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), "pointer");
      gdk_window_set_cursor(window, cursor);
      if (cursor != nullptr) {
        g_object_unref(cursor);
      }
    }
  }
}

void GtkPanelWindow::pop_cursor() {
  if (m_cursor_depth > 0 && --m_cursor_depth == 0) {
    if (GdkWindow* window = gtk_widget_get_window(m_window)) {
      gdk_window_set_cursor(window, nullptr);
    }
  }
}

std::optional<ViewId> GtkPanelWindow::button_at(double x, double y) const {
  for (ViewId id = m_tree.size(); id-- > 1;) {
    if (m_tree[id].kind != ViewKind::Button || !m_tree.is_shown(id)) {
      continue;
    }
    const PanelRect frame = m_tree.window_frame(id);
    if (x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height) {
      return id;
    }
  }
  return std::nullopt;
}

void GtkPanelWindow::hover(std::optional<ViewId> button) {
  if (button == m_hovered) {
    return;
  }
  const std::optional<ViewId> left = std::exchange(m_hovered, button);
  // The handler may change the tree or this window's life; take a copy and touch nothing afterwards.
  auto handler = m_on_hover;
  if (!handler) {
    return;
  }
  if (left) {
    handler(*left, false);
  }
  if (button) {
    handler(*button, true);
  }
}

gboolean GtkPanelWindow::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  guarded([&] {
    auto* window = static_cast<GtkPanelWindow*>(self);
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
      const auto [x, y] = window->card_point(event->x, event->y);
      window->m_pressed = window->button_at(x, y);
    }
  });
  return TRUE;
}

gboolean GtkPanelWindow::on_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  guarded([&] {
    auto* window = static_cast<GtkPanelWindow*>(self);
    if (event->button != GDK_BUTTON_PRIMARY) {
      return;
    }
    const std::optional<ViewId> pressed = std::exchange(window->m_pressed, std::nullopt);
    const auto [x, y] = window->card_point(event->x, event->y);
    const std::optional<ViewId> released = window->button_at(x, y);
    if (!pressed || pressed != released || !window->m_tree[*pressed].enabled) {
      return;
    }
    // A click may close this very window: call a copy and touch nothing afterwards.
    auto handler = window->m_on_click;
    if (handler) {
      handler(*pressed);
    }
  });
  return TRUE;
}

gboolean GtkPanelWindow::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  guarded([&] {
    auto* window = static_cast<GtkPanelWindow*>(self);
    const auto [x, y] = window->card_point(event->x, event->y);
    window->hover(window->button_at(x, y));
  });
  return FALSE;
}

gboolean GtkPanelWindow::on_leave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  guarded([&] {
    // Leaving into a child window is no leaving; these windows have none, but grabs report it so.
    if (event->detail != GDK_NOTIFY_INFERIOR) {
      static_cast<GtkPanelWindow*>(self)->hover(std::nullopt);
    }
  });
  return FALSE;
}

void GtkPanelWindow::update_shape() {
  if (m_alpha) {
    gtk_widget_shape_combine_region(m_window, nullptr);
    return;
  }
  // No alpha channel: the window keeps only the pixels its content covers.
  cairo_surface_t* cut_out = paint_cut_out();
  cairo_region_t* region = gdk_cairo_region_create_from_surface(cut_out);
  gtk_widget_shape_combine_region(m_window, region);
  cairo_region_destroy(region);
  cairo_surface_destroy(cut_out);
}

void GtkPanelWindow::update_spinning() {
  bool spinning = false;
  if (gtk_widget_get_visible(m_window)) {
    for (ViewId id = 1; id < m_tree.size(); ++id) {
      spinning =
          spinning || (m_tree[id].kind == ViewKind::Ring && !m_tree[id].progress && m_tree.is_shown(id));
    }
  }
  if (spinning && m_spin_source == 0) {
    // 20 frames a second: smooth enough for a small ring, and it only spins until the first update.
    m_spin_source = g_timeout_add(50, &GtkPanelWindow::on_spin, this);
  } else if (!spinning && m_spin_source != 0) {
    g_source_remove(m_spin_source);
    m_spin_source = 0;
  }
}

gboolean GtkPanelWindow::on_spin(gpointer self) {
  auto* window = static_cast<GtkPanelWindow*>(self);
  window->m_spin_angle = std::fmod(window->m_spin_angle + std::numbers::pi / 10, 2 * std::numbers::pi);
  gtk_widget_queue_draw(window->m_window);
  return G_SOURCE_CONTINUE;
}

}  // namespace halcyra::platform::gtk_panels
