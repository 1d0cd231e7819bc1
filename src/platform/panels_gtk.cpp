// The native panels on GTK 3: each panel is an undecorated top-level window that draws its view tree
// itself with cairo and Pango, so every size, colour and corner is exactly what the panel asks for and no
// theme gets in between. Where a compositor offers an alpha channel the windows are transparent outside
// their content; without one, each window is shaped to the pixels its content covers, so nothing but the
// card or the picture hides what lies below. A shaped window has no partly covered pixels: an edge pixel
// is either the panel's, at full strength, or the one below, so the outline is cut where the drawing
// covers at least half of a pixel and the pixels kept are drawn opaque.

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numbers>
#include <utility>

#include "core/log.h"
#include "platform/panels.h"

namespace halcyra::platform {
namespace {

// Text of labels sits this far in from their sides, as single-line labels are usually drawn.
constexpr double kLabelInset = 2;

// GLib callbacks must not let an exception through.
template <typename F>
void guarded(F&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    log::error(log::kLibTarget, "Native panel callback failed", {{"error", error.what()}});
  } catch (...) {
    log::error(log::kLibTarget, "Native panel callback failed");
  }
}

void set_source(cairo_t* cr, Rgba colour, double alpha_scale = 1.0) {
  cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a * alpha_scale);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

// The desktop's interface font family ("Cantarell", "DejaVu Sans", ...).
std::string system_family() {
  static const std::string family = [] {
    gchar* name = nullptr;
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_object_get(settings, "gtk-font-name", &name, nullptr);
    }
    std::string result = "Sans";
    if (name != nullptr) {
      PangoFontDescription* description = pango_font_description_from_string(name);
      if (const char* described = pango_font_description_get_family(description)) {
        result = described;
      }
      pango_font_description_free(description);
      g_free(name);
    }
    return result;
  }();
  return family;
}

PangoFontDescription* describe(const PanelFont& font) {
  PangoFontDescription* description = pango_font_description_new();
  int weight = font.system_weight;
  if (font.face.starts_with("Inter-")) {
    pango_font_description_set_family(description, "Inter");
    const std::string_view style = std::string_view(font.face).substr(6);
    weight = style == "Medium" ? 500 : style == "SemiBold" ? 600 : style == "Bold" ? 700 : 400;
  } else {
    pango_font_description_set_family(description, system_family().c_str());
  }
  pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
  pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
  return description;
}

PangoLayout* text_layout(cairo_t* cr, const View& view, double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = describe(view.font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, view.text.c_str(), static_cast<int>(view.text.size()));
  pango_layout_set_width(layout, static_cast<int>(std::max(width, 1.0) * PANGO_SCALE));
  pango_layout_set_alignment(layout, view.align == TextAlign::Center ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  if (view.max_lines > 1) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_height(layout, -view.max_lines);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  return layout;
}

// Text centred on the frame's height; a line taller than its frame overflows it evenly.
void draw_text(cairo_t* cr, const View& view, double inset, double alpha_scale) {
  if (view.text.empty()) {
    return;
  }
  PangoLayout* layout = text_layout(cr, view, view.frame.width - 2 * inset);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  set_source(cr, view.text_color, alpha_scale);
  cairo_move_to(cr, inset, std::round((view.frame.height - height) / 2));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// Turns a drawing with soft edges into one for a window shaped to one bit: a pixel at least half covered
// keeps its colour at full strength (the colour is taken back out of cairo's premultiplied form), every
// other pixel becomes fully transparent. Drawn straight onto a window without an alpha channel, a half
// covered pixel would otherwise be its colour blended with black, a dark fringe around every rounded
// corner and every letter that the shape leaves standing.
void cut_at_half_coverage(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      const std::uint32_t alpha = pixel >> 24;
      if (alpha < 128) {
        row[x] = 0;
        continue;
      }
      auto channel = [&](int shift) {
        const std::uint32_t premultiplied = (pixel >> shift) & 0xFF;
        return std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha) << shift;
      };
      row[x] = 0xFF000000U | channel(16) | channel(8) | channel(0);
    }
  }
  cairo_surface_mark_dirty(surface);
}

class GtkTimer final : public PanelTimer {
 public:
  GtkTimer(std::chrono::milliseconds period, std::function<void()> tick) : m_tick(std::move(tick)) {
    m_source = g_timeout_add(static_cast<guint>(period.count()), &GtkTimer::fire, this);
  }
  ~GtkTimer() override { g_source_remove(m_source); }

 private:
  static gboolean fire(gpointer data) {
    guarded([&] { static_cast<GtkTimer*>(data)->m_tick(); });
    return G_SOURCE_CONTINUE;
  }
  std::function<void()> m_tick;
  guint m_source = 0;
};

class GtkPanelToolkit;
// The application icon from its PNG, or the largest default window icon; at most 256 pixels across.
GdkPixbuf* load_icon(const std::vector<std::uint8_t>& png);

class GtkPanelWindow final : public PanelWindow {
 public:
  GtkPanelWindow(GtkPanelToolkit& toolkit, const PanelWindowSpec& spec);
  ~GtkPanelWindow() override;

  ViewTree& views() override { return m_tree; }
  void refresh() override;
  void show() override;
  void hide() override { gtk_widget_hide(m_window); }
  bool is_visible() const override { return gtk_widget_get_visible(m_window); }
  void move_to(PanelPoint top_left) override {
    m_frame.x = top_left.x;
    m_frame.y = top_left.y;
    gtk_window_move(GTK_WINDOW(m_window), static_cast<int>(std::lround(m_frame.x)),
                    static_cast<int>(std::lround(m_frame.y)));
  }
  PanelRect frame() const override { return m_frame; }
  void push_hand_cursor() override;
  void pop_cursor() override;
  void set_click_handler(std::function<void(ViewId)> handler) override { m_on_click = std::move(handler); }
  void set_hover_handler(std::function<void(ViewId, bool)> handler) override {
    m_on_hover = std::move(handler);
  }

 private:
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean on_leave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean on_spin(gpointer self);

  void paint(cairo_t* cr);
  // The content as a shaped window shows it: every pixel either opaque or fully transparent.
  cairo_surface_t* paint_cut_out();
  void paint_view(cairo_t* cr, ViewId id, const std::vector<std::vector<ViewId>>& children);
  std::optional<ViewId> button_at(double x, double y) const;
  void hover(std::optional<ViewId> button);
  void update_shape();
  void update_spinning();

  GtkPanelToolkit& m_toolkit;
  GtkWidget* m_window = nullptr;
  ViewTree m_tree;
  PanelRect m_frame;
  bool m_accepts_mouse = true;
  bool m_alpha = false;
  int m_cursor_depth = 0;
  std::optional<ViewId> m_hovered;
  std::optional<ViewId> m_pressed;
  guint m_spin_source = 0;
  double m_spin_angle = 0;
  std::function<void(ViewId)> m_on_click;
  std::function<void(ViewId, bool)> m_on_hover;
};

class GtkPanelToolkit final : public PanelToolkit {
 public:
  explicit GtkPanelToolkit(std::vector<std::uint8_t> icon_png) : m_icon_png(std::move(icon_png)) {}
  ~GtkPanelToolkit() override {
    for (auto& [size, scaled] : m_scaled_icons) {
      g_object_unref(scaled);
    }
    if (m_icon != nullptr) {
      g_object_unref(m_icon);
    }
  }

  std::vector<PanelRect> screens() override {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<PanelRect> screens;
    if (display == nullptr) {
      return screens;
    }
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    auto add = [&](GdkMonitor* monitor) {
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      screens.push_back(PanelRect{static_cast<double>(area.x), static_cast<double>(area.y),
                                  static_cast<double>(area.width), static_cast<double>(area.height)});
    };
    if (primary != nullptr) {
      add(primary);
    }
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (monitor != nullptr && monitor != primary) {
        add(monitor);
      }
    }
    return screens;
  }

  PanelPoint pointer() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* device = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0;
    int y = 0;
    if (device != nullptr) {
      gdk_device_get_position(device, nullptr, &x, &y);
    }
    return PanelPoint{static_cast<double>(x), static_cast<double>(y)};
  }

  std::unique_ptr<PanelWindow> create_window(const PanelWindowSpec& spec) override {
    return std::make_unique<GtkPanelWindow>(*this, spec);
  }

  bool has_app_icon() override { return icon() != nullptr; }

  std::expected<void, std::string> add_font_file(const std::filesystem::path& file) override {
    if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()))) {
      return std::unexpected("fontconfig refused the font file");
    }
    // Pango caches what fontconfig told it; let it look again.
    if (PangoFontMap* map = pango_cairo_font_map_get_default(); PANGO_IS_FC_FONT_MAP(map)) {
      pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    }
    m_faces.clear();
    return {};
  }

  bool has_font_face(std::string_view face) override {
    const std::string key(face);
    if (auto known = m_faces.find(key); known != m_faces.end()) {
      return known->second;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(key.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) {
      FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    m_faces.emplace(key, found);
    return found;
  }

  double text_width(std::string_view text, const PanelFont& font) override {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* description = describe(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return width;
  }

  std::unique_ptr<PanelTimer> every(std::chrono::milliseconds period, std::function<void()> tick) override {
    return std::make_unique<GtkTimer>(period, std::move(tick));
  }

  void after(std::chrono::milliseconds delay, std::function<void()> done) override {
    auto* call = new std::function<void()>(std::move(done));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          guarded([&] { (*static_cast<std::function<void()>*>(data))(); });
          return G_SOURCE_REMOVE;
        },
        call, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // The icon at `size` pixels, scaled once with a good filter.
  GdkPixbuf* icon_at(int size) {
    if (icon() == nullptr || size <= 0) {
      return nullptr;
    }
    auto& scaled = m_scaled_icons[size];
    if (scaled == nullptr) {
      scaled = gdk_pixbuf_scale_simple(m_icon, size, size, GDK_INTERP_HYPER);
    }
    return scaled;
  }

 private:
  // Read when a panel first needs it, not at start-up: decoding the picture takes some 60 ms.
  GdkPixbuf* icon() {
    if (!m_icon_read) {
      m_icon = load_icon(m_icon_png);
      m_icon_read = true;
      m_icon_png = {};
    }
    return m_icon;
  }

  std::vector<std::uint8_t> m_icon_png;
  bool m_icon_read = false;
  GdkPixbuf* m_icon = nullptr;
  std::map<int, GdkPixbuf*> m_scaled_icons;
  std::map<std::string, bool> m_faces;
};

GtkPanelWindow::GtkPanelWindow(GtkPanelToolkit& toolkit, const PanelWindowSpec& spec)
    : m_toolkit(toolkit), m_frame(spec.frame), m_accepts_mouse(spec.accepts_mouse) {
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
  const int width = std::max(1, static_cast<int>(std::lround(spec.frame.width)));
  const int height = std::max(1, static_cast<int>(std::lround(spec.frame.height)));
  gtk_widget_set_size_request(m_window, width, height);
  gtk_window_set_default_size(window, width, height);
  gtk_window_move(window, static_cast<int>(std::lround(spec.frame.x)),
                  static_cast<int>(std::lround(spec.frame.y)));
  gtk_widget_set_app_paintable(m_window, TRUE);

  GdkScreen* screen = gtk_widget_get_screen(m_window);
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  m_alpha = visual != nullptr && gdk_screen_is_composited(screen);
  if (m_alpha) {
    gtk_widget_set_visual(m_window, visual);
  }
  m_tree[kRootView].frame = PanelRect{0, 0, spec.frame.width, spec.frame.height};

  gtk_widget_add_events(m_window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                      GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(m_window, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(m_window, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(m_window, "button-release-event", G_CALLBACK(on_release), this);
  g_signal_connect(m_window, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(m_window, "leave-notify-event", G_CALLBACK(on_leave), this);
  if (!m_accepts_mouse) {
    // An empty input shape: every click reaches the window below.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(m_window, nothing);
    cairo_region_destroy(nothing);
  }
}

GtkPanelWindow::~GtkPanelWindow() {
  if (m_spin_source != 0) {
    g_source_remove(m_spin_source);
  }
  g_signal_handlers_disconnect_by_data(m_window, this);
  gtk_widget_destroy(m_window);
  g_object_unref(m_window);
}

void GtkPanelWindow::refresh() {
  update_shape();
  update_spinning();
  gtk_widget_queue_draw(m_window);
}

void GtkPanelWindow::show() {
  gtk_window_move(GTK_WINDOW(m_window), static_cast<int>(std::lround(m_frame.x)),
                  static_cast<int>(std::lround(m_frame.y)));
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

void GtkPanelWindow::paint(cairo_t* cr) {
  if (m_alpha) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  std::vector<std::vector<ViewId>> children(m_tree.size());
  for (ViewId id = 1; id < m_tree.size(); ++id) {
    children[m_tree[id].parent].push_back(id);
  }
  paint_view(cr, kRootView, children);
}

void GtkPanelWindow::paint_view(cairo_t* cr, ViewId id, const std::vector<std::vector<ViewId>>& children) {
  const View& view = m_tree[id];
  if (view.hidden) {
    return;
  }
  const auto [x, y, w, h] = view.frame;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (view.background) {
    rounded_rect(cr, 0, 0, w, h, view.corner_radius);
    set_source(cr, *view.background);
    cairo_fill(cr);
  }
  switch (view.kind) {
    case ViewKind::Label:
      draw_text(cr, view, kLabelInset, 1.0);
      break;
    case ViewKind::Button:
      // A disabled button's title is drawn faded, as disabled controls usually are.
      draw_text(cr, view, 0, view.enabled ? 1.0 : 0.5);
      break;
    case ViewKind::AppIcon:
      if (GdkPixbuf* icon = m_toolkit.icon_at(static_cast<int>(std::lround(std::min(w, h))))) {
        gdk_cairo_set_source_pixbuf(cr, icon, 0, 0);
        cairo_paint(cr);
      }
      break;
    case ViewKind::Ring: {
      const double line = std::max(2.0, std::min(w, h) / 12);
      const double radius = std::min(w, h) / 2 - line / 2;
      cairo_set_line_width(cr, line);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_arc(cr, w / 2, h / 2, radius, 0, 2 * std::numbers::pi);
      set_source(cr, rgb(231, 229, 228));
      cairo_stroke(cr);
      const double start = view.progress ? -std::numbers::pi / 2 : m_spin_angle;
      const double sweep = view.progress ? *view.progress * 2 * std::numbers::pi : std::numbers::pi / 2;
      if (sweep > 0) {
        cairo_arc(cr, w / 2, h / 2, radius, start, start + sweep);
        set_source(cr, rgb(238, 119, 17));
        cairo_stroke(cr);
      }
      break;
    }
    case ViewKind::Box:
      break;
  }
  if (!children[id].empty()) {
    cairo_save(cr);
    rounded_rect(cr, 0, 0, w, h, view.corner_radius);
    // Text that wraps may run past its own frame; its parent still bounds it.
    cairo_clip(cr);
    for (ViewId child : children[id]) {
      paint_view(cr, child, children);
    }
    cairo_restore(cr);
  }
  if (view.border && view.border_width > 0) {
    const double half = view.border_width / 2;
    rounded_rect(cr, half, half, w - view.border_width, h - view.border_width,
                 std::max(0.0, view.corner_radius - half));
    set_source(cr, *view.border);
    cairo_set_line_width(cr, view.border_width);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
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

gboolean GtkPanelWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  guarded([&] {
    auto* window = static_cast<GtkPanelWindow*>(self);
    if (window->m_alpha) {
      window->paint(cr);
      return;
    }
    // The same pixels the shape was cut from, so the shape and the drawn edge agree to the pixel.
    cairo_surface_t* cut_out = window->paint_cut_out();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, cut_out, 0, 0);
    // On a scaled display a pixel must stay whole: a smoothed edge would bring the blend back.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_surface_destroy(cut_out);
  });
  return TRUE;
}

gboolean GtkPanelWindow::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  guarded([&] {
    auto* window = static_cast<GtkPanelWindow*>(self);
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
      window->m_pressed = window->button_at(event->x, event->y);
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
    const std::optional<ViewId> released = window->button_at(event->x, event->y);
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
    window->hover(window->button_at(event->x, event->y));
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

cairo_surface_t* GtkPanelWindow::paint_cut_out() {
  const int width = std::max(1, static_cast<int>(std::lround(m_frame.width)));
  const int height = std::max(1, static_cast<int>(std::lround(m_frame.height)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  cut_at_half_coverage(surface);
  return surface;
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

// The largest the panels draw the icon is 128 points (the posture flash); a picture kept at twice that
// serves every size with a good filter, where the full picture (1080 pixels square) would hold 4.5 MiB
// for the whole run.
constexpr int kLargestIconKept = 256;

GdkPixbuf* at_most_largest_kept(GdkPixbuf* picture) {
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  if (width <= kLargestIconKept && height <= kLargestIconKept) {
    return picture;
  }
  const double factor = static_cast<double>(kLargestIconKept) / std::max(width, height);
  GdkPixbuf* smaller =
      gdk_pixbuf_scale_simple(picture, std::max(1, static_cast<int>(std::lround(width * factor))),
                              std::max(1, static_cast<int>(std::lround(height * factor))), GDK_INTERP_HYPER);
  if (smaller == nullptr) {
    return picture;
  }
  g_object_unref(picture);
  return smaller;
}

GdkPixbuf* load_icon(const std::vector<std::uint8_t>& png) {
  if (!png.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* picture = nullptr;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      picture = gdk_pixbuf_loader_get_pixbuf(loader);
      if (picture != nullptr) {
        g_object_ref(picture);
      }
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
      log::warn(log::kLibTarget, "The application icon could not be read; the default window icon serves");
    }
    g_object_unref(loader);
    if (picture != nullptr) {
      return at_most_largest_kept(picture);
    }
  }
  // The largest of the default window icons, if the program set any.
  GList* icons = gtk_window_get_default_icon_list();
  GdkPixbuf* best = nullptr;
  for (GList* item = icons; item != nullptr; item = item->next) {
    auto* candidate = static_cast<GdkPixbuf*>(item->data);
    if (best == nullptr || gdk_pixbuf_get_width(candidate) > gdk_pixbuf_get_width(best)) {
      best = candidate;
    }
  }
  if (best != nullptr) {
    g_object_ref(best);
  }
  g_list_free(icons);
  return best != nullptr ? at_most_largest_kept(best) : nullptr;
}

}  // namespace

std::expected<std::unique_ptr<PanelToolkit>, std::string> create_gtk_panel_toolkit(
    std::vector<std::uint8_t> icon_png) {
  if (gdk_display_get_default() == nullptr) {
    return std::unexpected("no display for the native panels");
  }
  return std::make_unique<GtkPanelToolkit>(std::move(icon_png));
}

}  // namespace halcyra::platform
