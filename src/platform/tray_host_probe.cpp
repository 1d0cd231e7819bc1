// Whether anything on the desktop would show our tray icon. Stock GNOME runs neither a StatusNotifierItem
// host nor an XEmbed tray, and the icon library then reports success while nothing appears. A program
// started at login may come up before the desktop's panel, so the answer is followed while it runs.

#include <gio/gio.h>
#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <exception>
#include <string>

#include "core/log.h"
#include "platform/tray.h"

namespace halcyra::platform {
namespace {

// A watcher answers at once; a bus that does not answer within this is taken to have no host.
constexpr int kWatcherReplyTimeoutMs = 1000;
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

#ifdef GDK_WINDOWING_X11
// The selection that an XEmbed tray owns for the screen it serves.
std::string system_tray_selection_name(int screen) {
  return "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
}
#endif

// Follows the watcher on the session bus and the tray selection on the X display; see TrayHostWatch.
class DesktopTrayHostWatch final : public TrayHostWatch {
 public:
  explicit DesktopTrayHostWatch(TrayHostChanged changed) : m_changed(std::move(changed)) {
    m_host_registered = status_notifier_host_registered();
    m_xembed_tray = xembed_tray_present();
    m_present = m_host_registered || m_xembed_tray;
    // The first report of the name (there or not) comes from the main loop and asks the watcher again,
    // so a change between the question above and this is not missed.
    m_name_watch = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                    on_watcher_appeared, on_watcher_vanished, this, nullptr);
    follow_tray_selection();
  }

  ~DesktopTrayHostWatch() override {
    g_bus_unwatch_name(m_name_watch);
    forget_watcher();
    if (m_selection != nullptr) {
      g_signal_handlers_disconnect_by_data(m_selection, this);
    }
  }

  DesktopTrayHostWatch(const DesktopTrayHostWatch&) = delete;
  DesktopTrayHostWatch& operator=(const DesktopTrayHostWatch&) = delete;

  bool present() const override { return m_present; }

 private:
  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<DesktopTrayHostWatch*>(data);
    self->forget_watcher();
    self->m_bus = G_DBUS_CONNECTION(g_object_ref(bus));
    self->m_owner = owner;
    // Every host that comes or goes is told by the watcher itself; the match is in place before the
    // question below reaches the watcher, so nothing falls between the two.
    self->m_signals =
        g_dbus_connection_signal_subscribe(bus, owner, kWatcherName, nullptr, kWatcherPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal, self, nullptr);
    self->ask_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<DesktopTrayHostWatch*>(data);
    self->forget_watcher();
    self->m_host_registered = false;
    self->report();
  }

  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer data) {
    const std::string_view name(signal);
    if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
      static_cast<DesktopTrayHostWatch*>(data)->ask_watcher();
    }
  }

  // One question at a time: a newer one makes the older answer moot.
  void ask_watcher() {
    if (m_question != nullptr) {
      g_cancellable_cancel(m_question);
      g_object_unref(m_question);
    }
    m_question = g_cancellable_new();
    g_dbus_connection_call(m_bus, m_owner.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherReplyTimeoutMs,
                           m_question, on_watcher_answer, this);
  }

  static void on_watcher_answer(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
      // A cancelled question may belong to a watch that is gone: nothing of it is touched.
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_error_free(error);
      if (!cancelled) {
        auto* self = static_cast<DesktopTrayHostWatch*>(data);
        self->m_host_registered = false;
        self->report();
      }
      return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    auto* self = static_cast<DesktopTrayHostWatch*>(data);
    self->m_host_registered = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                              g_variant_get_boolean(value);
    if (value != nullptr) {
      g_variant_unref(value);
    }
    g_variant_unref(reply);
    self->report();
  }

  void forget_watcher() {
    if (m_question != nullptr) {
      g_cancellable_cancel(m_question);
      g_clear_object(&m_question);
    }
    if (m_signals != 0) {
      g_dbus_connection_signal_unsubscribe(m_bus, m_signals);
      m_signals = 0;
    }
    g_clear_object(&m_bus);
    m_owner.clear();
  }

  // GTK asks the X server to tell of every change of a selection it keeps a clipboard for (XFixes), and
  // passes each on as the clipboard's "owner-change".
  void follow_tray_selection() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
      return;
    }
    const std::string selection =
        system_tray_selection_name(XDefaultScreen(gdk_x11_display_get_xdisplay(display)));
    m_selection = gtk_clipboard_get_for_display(display, gdk_atom_intern(selection.c_str(), FALSE));
    g_signal_connect(m_selection, "owner-change", G_CALLBACK(on_tray_selection_changed), this);
#endif
  }

  static void on_tray_selection_changed(GtkClipboard*, GdkEvent*, gpointer data) {
    auto* self = static_cast<DesktopTrayHostWatch*>(data);
    self->m_xembed_tray = xembed_tray_present();
    self->report();
  }

  void report() {
    const bool present = m_host_registered || m_xembed_tray;
    if (present == m_present) {
      return;
    }
    m_present = present;
    if (!m_changed) {
      return;
    }
    try {
      m_changed(present);
    } catch (const std::exception& error) {
      log::error("halcyra_lib", "Following the tray host failed", {{"error", error.what()}});
    } catch (...) {
      log::error("halcyra_lib", "Following the tray host failed");
    }
  }

  TrayHostChanged m_changed;
  guint m_name_watch = 0;
  GDBusConnection* m_bus = nullptr;
  std::string m_owner;
  guint m_signals = 0;
  GCancellable* m_question = nullptr;
  GtkClipboard* m_selection = nullptr;
  bool m_host_registered = false;
  bool m_xembed_tray = false;
  bool m_present = false;
};

}  // namespace

bool status_notifier_host_registered() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    return false;
  }
  GError* error = nullptr;
  // No auto-start: a watcher that a desktop file could launch is no panel that shows anything.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherReplyTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool registered =
      value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value != nullptr) {
    g_variant_unref(value);
  }
  g_variant_unref(reply);
  return registered;
}

bool xembed_tray_present() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return false;
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const std::string selection = system_tray_selection_name(XDefaultScreen(xdisplay));
  // Asking for the owner names no window of anyone else's, so no X error can come of it.
  const Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
#else
  return false;
#endif
}

bool tray_host_present() {
  return status_notifier_host_registered() || xembed_tray_present();
}

std::unique_ptr<TrayHostWatch> watch_tray_host(TrayHostChanged changed) {
  return std::make_unique<DesktopTrayHostWatch>(std::move(changed));
}

}  // namespace halcyra::platform
