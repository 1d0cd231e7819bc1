// A desktop panel's StatusNotifierItem host, reduced to what the tray tests need: it owns the watcher on
// the session bus, shows a button for each item that registers in a window at the top right of the screen,
// and a click on the button opens the item's menu through libdbusmenu-gtk3, as panels draw it. A user's
// click on an entry of that menu reaches the item as the panel's "clicked" event.
//
// The window shows once the watcher's name is owned. Its title tells the tests how far it is: "Tray host"
// with no item, "Tray host: items N" once N buttons are shown whose menus have read their entries. The menus
// are windows of this process, named "halcyra-test-tray-host".

#include <gtk/gtk.h>
#include <libdbusmenu-gtk/menu.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/status_notifier_watcher.h"

namespace {

struct Host {
  GDBusConnection* bus = nullptr;
  halcyra::testing::StatusNotifierWatcher* watcher = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* row = nullptr;
  std::size_t shown = 0;
  std::vector<GtkWidget*> menus;
  std::size_t ready = 0;
};

std::string menu_path_of(GDBusConnection* bus, const std::string& name, const std::string& path) {
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"),
                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) {
    return {};
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string menu = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return menu;
}

void on_button(GtkWidget* button, gpointer menu) {
  gtk_menu_popup_at_widget(GTK_MENU(menu), button, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

// Items register on the bus at any time; the host looks for new ones a few times a second.
gboolean show_new_items(gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (!host->watcher->owned()) {
    return G_SOURCE_CONTINUE;
  }
  gtk_widget_show_all(host->window);
  while (host->shown < host->watcher->items.size()) {
    const auto [name, path] = host->watcher->items[host->shown++];
    const std::string menu_path = menu_path_of(host->bus, name, path);
    if (menu_path.empty()) {
      std::fprintf(stderr, "tray host: the item %s%s has no menu\n", name.c_str(), path.c_str());
      continue;
    }
    GtkWidget* menu = GTK_WIDGET(
        dbusmenu_gtkmenu_new(const_cast<gchar*>(name.c_str()), const_cast<gchar*>(menu_path.c_str())));
    g_object_ref_sink(menu);
    host->menus.push_back(menu);
    GtkWidget* button = gtk_button_new_with_label("Item");
    g_signal_connect(button, "clicked", G_CALLBACK(on_button), menu);
    gtk_box_pack_start(GTK_BOX(host->row), button, TRUE, TRUE, 0);
    gtk_widget_show(button);
  }
  // The menus read their entries from the bus on their own; an item counts once its menu has them.
  std::size_t ready = 0;
  for (GtkWidget* menu : host->menus) {
    GList* entries = gtk_container_get_children(GTK_CONTAINER(menu));
    ready += entries != nullptr ? 1 : 0;
    g_list_free(entries);
  }
  if (ready != host->ready) {
    host->ready = ready;
    const std::string title = "Tray host: items " + std::to_string(ready);
    gtk_window_set_title(GTK_WINDOW(host->window), title.c_str());
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("halcyra-test-tray-host");
  gtk_init(&argc, &argv);
  Host host;
  host.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (host.bus == nullptr) {
    std::fprintf(stderr, "tray host: no session bus\n");
    return 1;
  }
  halcyra::testing::StatusNotifierWatcher watcher(host.bus);
  host.watcher = &watcher;

  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(host.window), "Tray host");
  gtk_window_set_decorated(GTK_WINDOW(host.window), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(host.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(host.window), 200, 32);
  gtk_window_move(GTK_WINDOW(host.window), 1720, 0);
  host.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(host.window), host.row);

  g_timeout_add(100, show_new_items, &host);
  gtk_main();
  return 0;
}
