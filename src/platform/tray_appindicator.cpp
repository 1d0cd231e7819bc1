#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "core/log.h"
#include "platform/tray.h"

namespace halcyra::platform {
namespace {

// The menu entries by id. Each item is held by a reference of our own, so an entry taken out of the menu
// lives on until it is placed again or the tray goes.
class AppIndicatorTray final : public TrayIcon {
 public:
  explicit AppIndicatorTray(TrayActivation activate) : m_activate(std::move(activate)) {}

  ~AppIndicatorTray() override {
    for (auto& [id, item] : m_items) {
      g_signal_handlers_disconnect_by_data(item, this);
    }
    if (m_indicator != nullptr) {
      // Passive first, so the desktop drops the item before the object goes.
      app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(m_indicator);
    }
    if (m_menu != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(m_menu));
      g_object_unref(m_menu);
    }
    for (auto& [id, item] : m_items) {
      g_object_unref(item);
    }
    if (m_bus != nullptr) {
      g_object_unref(m_bus);
    }
  }

  std::expected<void, std::string> build(const TraySpec& spec) {
    m_menu = GTK_MENU(gtk_menu_new());
    g_object_ref_sink(m_menu);
    for (const auto& entry : spec.menu) {
      GtkWidget* widget = entry.is_separator() ? gtk_separator_menu_item_new() : make_item(entry);
      gtk_widget_show(widget);
      gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), widget);
    }
    for (const auto& entry : spec.detached) {
      gtk_widget_show(make_item(entry));
    }

    auto icon_name = write_icon(spec);
    if (!icon_name) {
      return std::unexpected(icon_name.error());
    }
    add_icon_folder_to_theme(spec.icon_folder);
    // The library asks for the session bus and watches for a StatusNotifierItem host at the same time,
    // and when it hears of the host before its own request for the bus has come back, it never registers
    // the item (libayatana-appindicator 0.5.92 reads a connection that it does not have yet). With the bus
    // connected already, its request is answered first. Without a session bus the icon falls back to an
    // XEmbed tray anyway.
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    m_indicator =
        app_indicator_new_with_path(spec.id.c_str(), icon_name->c_str(),
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS, spec.icon_folder.c_str());
    if (m_indicator == nullptr) {
      return std::unexpected(std::string("the tray icon could not be made"));
    }
    app_indicator_set_title(m_indicator, spec.tooltip.c_str());
    app_indicator_set_menu(m_indicator, m_menu);
    app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  std::expected<void, std::string> set_text(std::string_view item_id, std::string_view text) override {
    GtkWidget* item = find(item_id);
    if (item == nullptr) {
      return unknown(item_id);
    }
    // GTK tells the menu's watchers of every label set, even to the same text, and the indicator then
    // sends it over the bus: the lines that did not change this second are left alone.
    const gchar* current = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (current == nullptr || text != current) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(item), std::string(text).c_str());
    }
    return {};
  }

  std::expected<void, std::string> set_enabled(std::string_view item_id, bool enabled) override {
    GtkWidget* item = find(item_id);
    if (item == nullptr) {
      return unknown(item_id);
    }
    gtk_widget_set_sensitive(item, enabled ? TRUE : FALSE);
    return {};
  }

  std::expected<void, std::string> insert(std::string_view item_id, std::size_t position) override {
    GtkWidget* item = find(item_id);
    if (item == nullptr) {
      return unknown(item_id);
    }
    if (gtk_widget_get_parent(item) == nullptr) {
      // A position past the end appends (-1), as the interface promises.
      const gint at = position > static_cast<std::size_t>(G_MAXINT) ? -1 : static_cast<gint>(position);
      gtk_menu_shell_insert(GTK_MENU_SHELL(m_menu), item, at);
    }
    return {};
  }

  std::expected<void, std::string> remove(std::string_view item_id) override {
    GtkWidget* item = find(item_id);
    if (item == nullptr) {
      return unknown(item_id);
    }
    if (gtk_widget_get_parent(item) == GTK_WIDGET(m_menu)) {
      gtk_container_remove(GTK_CONTAINER(m_menu), item);
    }
    return {};
  }

  std::optional<std::size_t> position_of(std::string_view item_id) const override {
    GtkWidget* item = find(item_id);
    if (item == nullptr || gtk_widget_get_parent(item) != GTK_WIDGET(m_menu)) {
      return std::nullopt;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_menu));
    const gint index = g_list_index(children, item);
    g_list_free(children);
    return index < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(index));
  }

  std::expected<void, std::string> set_title(std::string_view title) override {
    const std::string text(title);
    // The guide keeps panels from resizing the item at every second.
    app_indicator_set_label(m_indicator, text.c_str(), text.empty() ? nullptr : "Short 00:00");
    return {};
  }

  std::expected<void, std::string> popup_menu(const void* trigger_event) override {
    // The menu the indicator exports is the one shown here, so the two never differ.
    if (trigger_event != nullptr) {
      gtk_menu_popup_at_pointer(m_menu, static_cast<const GdkEvent*>(trigger_event));
      return {};
    }
    // Without the click's own record, one of our own: a secondary press where the pointer is now.
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
      return std::unexpected(std::string("there is no pointer to open the tray menu at"));
    }
    GdkScreen* screen = nullptr;
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    GdkWindow* root = gdk_screen_get_root_window(screen != nullptr ? screen : gdk_screen_get_default());
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    press->button.window = GDK_WINDOW(g_object_ref(root));
    press->button.send_event = TRUE;
    press->button.time = GDK_CURRENT_TIME;
    press->button.x = press->button.x_root = x;
    press->button.y = press->button.y_root = y;
    press->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(press, pointer);
    gtk_menu_popup_at_pointer(m_menu, press);
    gdk_event_free(press);
    return {};
  }

 private:
  GtkWidget* make_item(const TrayMenuEntry& entry) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    g_object_ref_sink(item);
    gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
    g_object_set_data_full(G_OBJECT(item), "halcyra-id", g_strdup(entry.id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
    m_items.emplace(entry.id, item);
    return item;
  }

  GtkWidget* find(std::string_view item_id) const {
    auto found = m_items.find(item_id);
    return found == m_items.end() ? nullptr : found->second;
  }

  static std::expected<void, std::string> unknown(std::string_view item_id) {
    return std::unexpected("no tray menu item " + std::string(item_id));
  }

  // The desktop reads the picture from a file; it is written next to its final name and renamed, so a
  // reader never sees half a file.
  static std::expected<std::string, std::string> write_icon(const TraySpec& spec) {
    const auto& icon = spec.icon;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
      return std::unexpected(std::string("the tray icon's picture is empty"));
    }
    std::error_code error;
    std::filesystem::create_directories(spec.icon_folder, error);
    if (error) {
      return std::unexpected("Failed to create the tray icon folder: " + error.message());
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                 static_cast<int>(icon.width * 4), nullptr, nullptr);
    const std::string name = "halcyra-" + spec.id;
    const auto final_path = spec.icon_folder / (name + ".png");
    const auto temporary = spec.icon_folder / (name + ".png.tmp");
    GError* gerror = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, temporary.c_str(), "png", &gerror, nullptr) != FALSE;
    g_object_unref(pixbuf);
    if (!saved) {
      std::string message = gerror != nullptr ? gerror->message : "unknown error";
      g_clear_error(&gerror);
      return std::unexpected("Failed to write the tray icon: " + message);
    }
    std::filesystem::rename(temporary, final_path, error);
    if (error) {
      return std::unexpected("Failed to write the tray icon: " + error.message());
    }
    return name;
  }

  // Without a StatusNotifierItem host the library shows the icon through the toolkit's own tray icon, and
  // first adds the icon folder to the icon theme's search path unless it is there already. Its search of
  // that list runs past the list's end when the folder is missing (libayatana-appindicator 0.5.92, which
  // reads until it meets a non-null word or an unmapped page), so the folder is put there first and the
  // library always finds it.
  static void add_icon_folder_to_theme(const std::filesystem::path& folder) {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (theme == nullptr) {
      return;
    }
    gchar** paths = nullptr;
    gint count = 0;
    gtk_icon_theme_get_search_path(theme, &paths, &count);
    bool present = false;
    for (gint i = 0; i < count && !present; ++i) {
      present = std::string_view(paths[i]) == folder.native();
    }
    g_strfreev(paths);
    if (!present) {
      gtk_icon_theme_append_search_path(theme, folder.c_str());
    }
  }

  static void on_activate(GtkMenuItem* item, gpointer data) noexcept {
    auto* self = static_cast<AppIndicatorTray*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "halcyra-id"));
    if (id == nullptr || !self->m_activate) {
      return;
    }
    try {
      self->m_activate(id);
    } catch (const std::exception& error) {
      log::error("halcyra_lib", "Tray menu action failed", {{"error", error.what()}});
    } catch (...) {
      log::error("halcyra_lib", "Tray menu action failed");
    }
  }

  TrayActivation m_activate;
  GDBusConnection* m_bus = nullptr;
  AppIndicator* m_indicator = nullptr;
  GtkMenu* m_menu = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> m_items;
};

}  // namespace

std::expected<std::unique_ptr<TrayIcon>, std::string> create_appindicator_tray(const TraySpec& spec,
                                                                               TrayActivation activate) {
  auto tray = std::make_unique<AppIndicatorTray>(std::move(activate));
  if (auto built = tray->build(spec); !built) {
    return std::unexpected(built.error());
  }
  return tray;
}

}  // namespace halcyra::platform
