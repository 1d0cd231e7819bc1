// Whether anything on the desktop would show our tray icon. Stock GNOME runs neither a StatusNotifierItem
// host nor an XEmbed tray, and the icon library then reports success while nothing appears.

#include <gdk/gdk.h>
#include <gio/gio.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <string>

#include "platform/tray.h"

namespace halcyra::platform {
namespace {

// A watcher answers at once; a bus that does not answer within this is taken to have no host.
constexpr int kWatcherReplyTimeoutMs = 1000;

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
  const int screen = XDefaultScreen(xdisplay);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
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

}  // namespace halcyra::platform
