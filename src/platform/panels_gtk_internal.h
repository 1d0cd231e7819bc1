#pragma once

// The GTK panels' inner workings, shared by their source files only (panels_gtk.cpp: the toolkit;
// panels_gtk_window.cpp: windows, pointer events and shapes; panels_gtk_drawing.cpp: drawing).
//
// The native panels on GTK 3: each panel is an undecorated top-level window that draws its view tree
// itself with cairo and Pango, so every size, colour and corner is exactly what the panel asks for and no
// theme gets in between. Where a compositor offers an alpha channel the windows are transparent outside
// their content; without one, each window is shaped to the pixels its content covers, so nothing but the
// card or the picture hides what lies below. A shaped window has no partly covered pixels: an edge pixel
// is either the panel's, at full strength, or the one below, so the outline is cut where the drawing
// covers at least half of a pixel and the pixels kept are drawn opaque. A window follows the screen's
// compositing as it changes (the screen says so; nothing polls): it is made again with the other kind of
// visual, and shown again if it was shown.

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/panels.h"

namespace halcyra::platform::gtk_panels {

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

// The shadow of a panel that asks for one: its card's rounded outline moved down and blurred by three box
// passes (close to a Gaussian blur), black at `kShadowOpacity` where fully covered. It reaches 12 past the
// card to the sides, 8 above and 16 below, within the margin the window grows by: the toast keeps 16 from
// the screen's top and right edges, so its window ends exactly at them.
inline constexpr int kShadowMargin = 16;
inline constexpr int kShadowOffset = 4;
inline constexpr int kShadowBlurRadius = 4;
inline constexpr int kShadowBlurPasses = 3;
inline constexpr double kShadowOpacity = 0.28;
// Without a compositor no shadow can be blended: a one-pixel line along the card's edge instead, black at
// this opacity over what the card shows there (a light grey over white, a darker orange over the strip).
inline constexpr double kOutlineOpacity = 0.16;

// A Pango description of `font`; the caller frees it.
PangoFontDescription* describe(const PanelFont& font);

class GtkPanelToolkit;

class GtkPanelWindow final : public PanelWindow {
 public:
  GtkPanelWindow(GtkPanelToolkit& toolkit, const PanelWindowSpec& spec);
  ~GtkPanelWindow() override;
  GtkPanelWindow(const GtkPanelWindow&) = delete;
  GtkPanelWindow& operator=(const GtkPanelWindow&) = delete;

  ViewTree& views() override { return m_tree; }
  void refresh() override;
  void show() override;
  void hide() override { gtk_widget_hide(m_window); }
  bool is_visible() const override { return gtk_widget_get_visible(m_window); }
  void move_to(PanelPoint top_left) override {
    m_frame.x = top_left.x;
    m_frame.y = top_left.y;
    move_window();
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
  static void on_composited_changed(GdkScreen*, gpointer self);

  // How far the window reaches past the card on each side: the shadow's margin where one is drawn.
  int margin() const;
  // Chooses the visual by the screen's compositing; a window made already is made again with it.
  void follow_compositing();
  void move_window();
  void size_window();
  void set_input_shape();
  void present();
  // Coordinates of a pointer event, from the window's corner to the card's.
  std::pair<double, double> card_point(double x, double y) const;

  void paint(cairo_t* cr);
  void paint_shadow(cairo_t* cr);
  void paint_outline(cairo_t* cr);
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
  bool m_shadow = false;
  bool m_alpha = false;
  bool m_visual_chosen = false;
  // The shadow's coverage (A8), made once for the card's size.
  cairo_surface_t* m_shadow_mask = nullptr;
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
  ~GtkPanelToolkit() override;

  std::vector<PanelRect> screens() override;
  PanelPoint pointer() override;
  std::unique_ptr<PanelWindow> create_window(const PanelWindowSpec& spec) override {
    return std::make_unique<GtkPanelWindow>(*this, spec);
  }
  bool has_app_icon() override { return icon() != nullptr; }
  std::expected<void, std::string> add_font_file(const std::filesystem::path& file) override;
  bool has_font_face(std::string_view face) override;
  double text_width(std::string_view text, const PanelFont& font) override;
  std::unique_ptr<PanelTimer> every(std::chrono::milliseconds period, std::function<void()> tick) override;
  void after(std::chrono::milliseconds delay, std::function<void()> done) override;

  // The icon at `size` pixels, scaled once with a good filter.
  GdkPixbuf* icon_at(int size);

 private:
  // Read when a panel first needs it, not at start-up: decoding the picture takes some 60 ms.
  GdkPixbuf* icon();

  std::vector<std::uint8_t> m_icon_png;
  bool m_icon_read = false;
  GdkPixbuf* m_icon = nullptr;
  std::map<int, GdkPixbuf*> m_scaled_icons;
  std::map<std::string, bool> m_faces;
};

}  // namespace halcyra::platform::gtk_panels
