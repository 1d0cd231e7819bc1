/*
 * Wraps the GTK and WebKitGTK calls that need special construction, a particular order or manual
 * memory handling. The web context is built first, the anchor view is made in it, and the page
 * views are then related to that anchor. The remaining functions stand alone and keep no state
 * between calls: they work on the window or script value they are given, or read the desktop
 * settings.
 */
#include "shell/compat.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace halcyra::compat {

WebKitWebContext* new_web_context(const std::filesystem::path& data_folder) {
  // A data folder of "/data/app" gives "/data/app/webview" for storage and
  // "/data/app/webview/cache" for caches.
  const auto base = data_folder / "webview";
  const auto cache = base / "cache";
  auto* manager =
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               base.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // The web process measures its own memory by reading /proc/self/smaps, some 20 ms of a core for a
  // process of 1,200 mappings, every 30 s by default. It acts only past a third of the machine's memory
  // (at most 1 GiB), which our pages never come near: every 5 minutes is enough for that watch.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  // Set before the context is created, because the context takes its own copy of these settings at
  // construction.
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryCheckIntervalSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", pressure, nullptr));
  // The context holds its own copy of the settings and its own reference to the manager, so both
  // local ones are released here. The context itself is returned with a reference that the caller
  // owns.
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  return context;
}

// Like any new GTK widget, the view comes back with a floating reference, which a container or an
// explicit sink must take over.
WebKitWebView* new_anchor_view(WebKitWebContext* context, WebKitSettings* settings, bool automation) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
}

WebKitWebView* new_related_view(WebKitWebView* anchor, WebKitUserContentManager* content,
                                WebKitSettings* settings) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor, "user-content-manager",
                                      content, "settings", settings, nullptr));
}

std::string value_to_json(JSCValue* value) {
  // A null pointer is answered here too, so callers get the four-letter JSON text "null" and never
  // an empty string.
  if (value == nullptr || jsc_value_is_undefined(value)) {
    return "null";
  }
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) {
    return "null";
  }
  // The text belongs to us once returned, so it is copied into the string before being freed.
  std::string json(text);
  g_free(text);
  return json;
}

void show_without_activating(GtkWindow* window) {
  // The old value is saved rather than assumed to be TRUE, so a window that already had the flag
  // off keeps it off.
  gboolean focus_on_map = gtk_window_get_focus_on_map(window);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_set_focus_on_map(window, focus_on_map);
}

void present_now(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // One build can run on X11 or Wayland, so the backend is tested at run time. A window not yet
  // realized has no surface to ask for the server time and takes the plain path below.
  if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
    return;
  }
#endif
  gtk_window_present(window);
}

void fix_window_size(GtkWindow* window, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  // The mask names the only fields GTK reads, so the zeroed rest has no effect. For 400 by 300,
  // both minimum and maximum become 400 by 300.
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void release_window_size(GtkWindow* window) {
  // An empty mask drops both limits set by fix_window_size.
  gtk_window_set_geometry_hints(window, nullptr, nullptr, GdkWindowHints(0));
}

bool prefers_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  // There are no default settings without a default screen; that counts as not dark.
  if (settings == nullptr) {
    return false;
  }
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name,
               nullptr);
  // Either sign is enough: with the preference off, "Adwaita-dark" still gives true, while
  // "Adwaita" gives false.
  bool dark = prefer_dark != FALSE;
  if (theme_name != nullptr) {
    std::string name(theme_name);
    g_free(theme_name);
    dark = dark || name.ends_with("-dark") || name.ends_with(":dark");
  }
  return dark;
}

}  // namespace halcyra::compat
