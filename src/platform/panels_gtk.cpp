// The GTK panels' toolkit: the screens, the pointer, fonts, timers and the application icon.

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>

#include "platform/panels_gtk_internal.h"

namespace halcyra::platform::gtk_panels {
namespace {

// Ties a GLib timeout to the life of this object. The source holds a plain pointer to it, so the
// destructor has to remove the source before the callback goes.
class GtkTimer final : public PanelTimer {
 public:
  GtkTimer(std::chrono::milliseconds period, std::function<void()> tick) : m_tick(std::move(tick)) {
    m_source = g_timeout_add(static_cast<guint>(period.count()), &GtkTimer::fire, this);
  }
  ~GtkTimer() override { g_source_remove(m_source); }

 private:
  // Answering G_SOURCE_CONTINUE after each tick keeps the source alive, so the id that the
  // destructor removes stays valid.
  static gboolean fire(gpointer data) {
    guarded([&] { static_cast<GtkTimer*>(data)->m_tick(); });
    return G_SOURCE_CONTINUE;
  }
  std::function<void()> m_tick;
  guint m_source = 0;
};

// The largest the panels draw the icon is 128 points (the posture flash); a picture kept at twice that
// serves every size with a good filter, where the full picture (1080 pixels square) would hold 4.5 MiB
// for the whole run.
constexpr int kLargestIconKept = 256;

// Takes over the caller's reference and hands one back: to the same picture when it fits or cannot
// be scaled, otherwise to a smaller copy, with the old picture released.
GdkPixbuf* at_most_largest_kept(GdkPixbuf* picture) {
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  if (width <= kLargestIconKept && height <= kLargestIconKept) {
    return picture;
  }
  // The longer side sets the factor, so proportions hold: 1000 by 500 gives 0.256 and becomes 256
  // by 128. A very thin picture such as 2000 by 3 would round to a height of 0, hence the lower
  // bound of 1.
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

// The application icon from its PNG, or the largest default window icon; at most 256 pixels across.
GdkPixbuf* load_icon(const std::vector<std::uint8_t>& png) {
  if (!png.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* picture = nullptr;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      picture = gdk_pixbuf_loader_get_pixbuf(loader);
      if (picture != nullptr) {
        // The loader owns its picture; without a reference of our own it would go with the loader
        // below.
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
    // Only widths are compared, and the first of equally wide icons stays.
    if (best == nullptr || gdk_pixbuf_get_width(candidate) > gdk_pixbuf_get_width(best)) {
      best = candidate;
    }
  }
  if (best != nullptr) {
    // The list only lends its icons, while at_most_largest_kept consumes a reference, so one is
    // taken here before the list is freed.
    g_object_ref(best);
  }
  g_list_free(icons);
  return best != nullptr ? at_most_largest_kept(best) : nullptr;
}

}  // namespace

GtkPanelToolkit::~GtkPanelToolkit() {
  for (auto& [size, scaled] : m_scaled_icons) {
    g_object_unref(scaled);
  }
  if (m_icon != nullptr) {
    g_object_unref(m_icon);
  }
}

std::vector<PanelRect> GtkPanelToolkit::screens() {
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
  // GDK may name no primary monitor; then the loop adds them all in GDK's order. With monitors A,
  // B, C and B primary, the result is B, A, C.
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

// A missing display, seat or pointer device gives 0, 0, which callers cannot tell from a pointer
// in that corner.
PanelPoint GtkPanelToolkit::pointer() {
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

std::expected<void, std::string> GtkPanelToolkit::add_font_file(const std::filesystem::path& file) {
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()))) {
    return std::unexpected("fontconfig refused the font file");
  }
  // Pango caches what fontconfig told it; let it look again.
  if (PangoFontMap* map = pango_cairo_font_map_get_default(); PANGO_IS_FC_FONT_MAP(map)) {
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  }
  // A face remembered as missing may have come with this file, so has_font_face must ask
  // fontconfig again.
  m_faces.clear();
  return {};
}

bool GtkPanelToolkit::has_font_face(std::string_view face) {
  const std::string key(face);
  if (auto known = m_faces.find(key); known != m_faces.end()) {
    return known->second;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(key.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  // Listing returns just the fonts that carry this PostScript name, where fontconfig's matching
  // would offer a substitute; an empty set therefore means the face is missing.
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

double GtkPanelToolkit::text_width(std::string_view text, const PanelFont& font) {
  // Pango needs a cairo context to measure with, but nothing is drawn, so one pixel is enough.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = describe(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  // The length is passed because a string view need not end in a null byte. No layout width is
  // set, so long text is not wrapped. Labels are drawn with an inset of 2 on both sides, so their
  // frame needs 4 pixels more than this result.
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return width;
}

std::unique_ptr<PanelTimer> GtkPanelToolkit::every(std::chrono::milliseconds period,
                                                   std::function<void()> tick) {
  return std::make_unique<GtkTimer>(period, std::move(tick));
}

void GtkPanelToolkit::after(std::chrono::milliseconds delay, std::function<void()> done) {
  // The callback outlives this call, so it moves to the heap; GLib runs the deleter once the
  // source is removed after its single run. There is no handle to cancel it, so whatever it refers
  // to must last until then.
  auto* call = new std::function<void()>(std::move(done));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        guarded([&] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The result is borrowed: the toolkit keeps one scaled picture per size until it goes, so repeated
// drawing scales only once. A view too small to round to 1 pixel gets null.
GdkPixbuf* GtkPanelToolkit::icon_at(int size) {
  if (icon() == nullptr || size <= 0) {
    return nullptr;
  }
  auto& scaled = m_scaled_icons[size];
  if (scaled == nullptr) {
    scaled = gdk_pixbuf_scale_simple(m_icon, size, size, GDK_INTERP_HYPER);
  }
  return scaled;
}

GdkPixbuf* GtkPanelToolkit::icon() {
  // A flag of its own, since a null icon is a valid outcome too: a failed load is not repeated at
  // each drawing, and default window icons set later go unnoticed.
  if (!m_icon_read) {
    m_icon = load_icon(m_icon_png);
    m_icon_read = true;
    m_icon_png = {};
  }
  return m_icon;
}

}  // namespace halcyra::platform::gtk_panels

namespace halcyra::platform {

std::expected<std::unique_ptr<PanelToolkit>, std::string> create_gtk_panel_toolkit(
    std::vector<std::uint8_t> icon_png) {
  // GTK must have opened its display before this call. The icon is not decoded here but on first
  // use, so a bad picture does not make creation fail.
  if (gdk_display_get_default() == nullptr) {
    return std::unexpected("no display for the native panels");
  }
  return std::make_unique<gtk_panels::GtkPanelToolkit>(std::move(icon_png));
}

}  // namespace halcyra::platform
