// What WebKit alone costs, set up the way the program sets it up: one hidden page in a hidden window,
// and on SIGUSR1 a window on every screen whose page shows a picture over the whole window, as a break
// does; SIGUSR2 closes them. bench/footprint.sh measures it beside the program, so the program's figures
// can be read against the part that no code of ours can take away.
//
// The same variables as the program: no GL in this process (GDK, and EGL until the web context is made),
// the script interpreter, no memory-pressure monitor; every view painted in software, in the web process
// of a hidden anchor view that loads nothing; the same cache model, emptied of what no page shows when
// the windows close.
//
// Usage: halcyra_webkit_floor <picture file>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kEglVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";

struct Floor {
  WebKitWebContext* context = nullptr;
  WebKitWebView* anchor = nullptr;
  std::string picture_page;
  std::vector<GtkWidget*> windows;
};

WebKitSettings* software_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  return settings;
}

GtkWidget* window_with_page(const Floor& floor, const std::string& html) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebKitSettings* settings = software_settings();
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", floor.anchor,
                                            "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "file:///");
  return window;
}

gboolean show_windows(gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  if (!floor->windows.empty()) {
    return G_SOURCE_CONTINUE;
  }
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    GtkWidget* window = window_with_page(*floor, floor->picture_page);
    gtk_window_set_title(GTK_WINDOW(window), "Halcyra Break");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), area.x, area.y);
    gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
    gtk_widget_show_all(window);
    floor->windows.push_back(window);
  }
  return G_SOURCE_CONTINUE;
}

gboolean close_windows(gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  for (GtkWidget* window : floor->windows) {
    gtk_widget_destroy(window);
  }
  floor->windows.clear();
  // As the program does when a window closes: the memory cache lets go of what no page shows.
  webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(floor->context),
                                    WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <picture file>\n", argv[0]);
    return 2;
  }
  g_setenv("GDK_GL", "disable", TRUE);
  g_setenv("JSC_useJIT", "0", TRUE);
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", TRUE);
  g_setenv(kEglVendorFiles, "", TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "halcyra_webkit_floor: cannot open the display\n");
    return 1;
  }
  std::unique_ptr<gchar, decltype(&g_free)> picture(g_filename_to_uri(argv[1], nullptr, nullptr), g_free);
  if (!picture || !g_file_test(argv[1], G_FILE_TEST_IS_REGULAR)) {
    std::fprintf(stderr, "halcyra_webkit_floor: no picture at %s\n", argv[1]);
    return 1;
  }

  // The address goes between single quotes in the page's style, so a quote in it is escaped too.
  std::string address;
  for (const char* c = picture.get(); *c != '\0'; ++c) {
    address += *c == '\'' ? std::string("%27") : std::string(1, *c);
  }
  Floor floor;
  floor.picture_page = "<!doctype html><html><body style=\"margin:0;height:100vh;background:url('" + address +
                       "') center / cover no-repeat\"></body></html>";
  floor.context = webkit_web_context_new();
  g_unsetenv(kEglVendorFiles);
  webkit_web_context_set_cache_model(floor.context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  WebKitSettings* settings = software_settings();
  floor.anchor = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", floor.context, "settings", settings, nullptr)));
  g_object_unref(settings);

  GtkWidget* hidden = window_with_page(floor, "<!doctype html><html><body>Halcyra</body></html>");
  gtk_widget_realize(hidden);

  g_unix_signal_add(SIGUSR1, show_windows, &floor);
  g_unix_signal_add(SIGUSR2, close_windows, &floor);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  close_windows(&floor);
  gtk_widget_destroy(hidden);
  g_object_unref(floor.anchor);
  g_object_unref(floor.context);
  return 0;
}
