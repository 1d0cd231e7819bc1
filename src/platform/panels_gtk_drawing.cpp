// Drawing the GTK panels: their view trees with cairo and Pango, and the cut-out that shaped windows show.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "platform/panels_gtk_internal.h"

namespace halcyra::platform::gtk_panels {
namespace {

// Text of labels sits this far in from their sides, as single-line labels are usually drawn.
constexpr double kLabelInset = 2;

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

// One pass of a box blur of `radius` along `count` values that lie `step` bytes apart; outside the line
// counts as 0.
void box_blur_line(unsigned char* line, int count, std::ptrdiff_t step, int radius,
                   std::vector<int>& values) {
  values.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    values[static_cast<std::size_t>(i)] = line[i * step];
  }
  const int width = 2 * radius + 1;
  int sum = 0;
  for (int i = 0; i < radius && i < count; ++i) {
    sum += values[static_cast<std::size_t>(i)];
  }
  for (int i = 0; i < count; ++i) {
    if (i + radius < count) {
      sum += values[static_cast<std::size_t>(i + radius)];
    }
    line[i * step] = static_cast<unsigned char>((sum + width / 2) / width);
    if (i - radius >= 0) {
      sum -= values[static_cast<std::size_t>(i - radius)];
    }
  }
}

// The shadow's coverage for a card of this size and corner radius, in a surface as large as the window.
cairo_surface_t* make_shadow_mask(double width, double height, double radius) {
  const int mask_width = std::max(1, static_cast<int>(std::lround(width))) + 2 * kShadowMargin;
  const int mask_height = std::max(1, static_cast<int>(std::lround(height))) + 2 * kShadowMargin;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mask_width, mask_height);
  cairo_t* cr = cairo_create(mask);
  rounded_rect(cr, kShadowMargin, kShadowMargin + kShadowOffset, width, height, radius);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const std::ptrdiff_t stride = cairo_image_surface_get_stride(mask);
  std::vector<int> values;
  for (int pass = 0; pass < kShadowBlurPasses; ++pass) {
    for (int y = 0; y < mask_height; ++y) {
      box_blur_line(data + y * stride, mask_width, 1, kShadowBlurRadius, values);
    }
    for (int x = 0; x < mask_width; ++x) {
      box_blur_line(data + x, mask_height, stride, kShadowBlurRadius, values);
    }
  }
  cairo_surface_mark_dirty(mask);
  return mask;
}

}  // namespace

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
  cairo_save(cr);
  if (margin() > 0) {
    paint_shadow(cr);
    cairo_translate(cr, margin(), margin());
  }
  paint_view(cr, kRootView, children);
  if (m_shadow && !m_alpha) {
    paint_outline(cr);
  }
  cairo_restore(cr);
}

void GtkPanelWindow::paint_shadow(cairo_t* cr) {
  const View& card = m_tree[kRootView];
  if (m_shadow_mask == nullptr) {
    m_shadow_mask = make_shadow_mask(card.frame.width, card.frame.height, card.corner_radius);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, kShadowOpacity);
  cairo_mask_surface(cr, m_shadow_mask, 0, 0);
}

void GtkPanelWindow::paint_outline(cairo_t* cr) {
  const View& card = m_tree[kRootView];
  rounded_rect(cr, 0.5, 0.5, card.frame.width - 1, card.frame.height - 1,
               std::max(0.0, card.corner_radius - 0.5));
  cairo_set_source_rgba(cr, 0, 0, 0, kOutlineOpacity);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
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

cairo_surface_t* GtkPanelWindow::paint_cut_out() {
  // Only windows without an alpha channel are cut out, and those draw no shadow: no margin here.
  const int width = std::max(1, static_cast<int>(std::lround(m_frame.width)));
  const int height = std::max(1, static_cast<int>(std::lround(m_frame.height)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  cut_at_half_coverage(surface);
  return surface;
}

}  // namespace halcyra::platform::gtk_panels
