#pragma once

// The panel's side of the StatusNotifierItem protocol, reduced to what tests and benchmarks need: it owns
// "org.kde.StatusNotifierWatcher" on a bus connection and notes who registered which item.

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halcyra::testing {

inline constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

// A panel's side of the protocol, reduced to what the test reads: who registered which item.
class StatusNotifierWatcher {
 public:
  // `host_registered`: whether a panel that shows the items has registered with the watcher.
  explicit StatusNotifierWatcher(GDBusConnection* bus, bool host_registered = true)
      : m_bus(bus), m_host_registered(host_registered) {
    GError* error = nullptr;
    m_info = g_dbus_node_info_new_for_xml(kWatcherXml, &error);
    static const GDBusInterfaceVTable vtable{on_call, on_get_property, nullptr, {}};
    m_object = g_dbus_connection_register_object(m_bus, "/StatusNotifierWatcher", m_info->interfaces[0],
                                                 &vtable, this, nullptr, &error);
    g_clear_error(&error);
    m_owner = g_bus_own_name_on_connection(
        m_bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<StatusNotifierWatcher*>(self)->m_owned = true;
        },
        nullptr, this, nullptr);
  }
  ~StatusNotifierWatcher() {
    g_bus_unown_name(m_owner);
    g_dbus_connection_unregister_object(m_bus, m_object);
    g_dbus_node_info_unref(m_info);
  }

  bool owned() const { return m_owned; }
  // A panel's host registers with the watcher or leaves it; the watcher tells the bus, as panels' do.
  void set_host_registered(bool registered) {
    m_host_registered = registered;
    g_dbus_connection_emit_signal(
        m_bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr, nullptr);
  }
  // (bus name, object path) of the registered items.
  std::vector<std::pair<std::string, std::string>> items;

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // An item names itself by its object path (the sender is its bus name) or by a bus name.
      std::string path = service[0] == '/' ? service : "/StatusNotifierItem";
      std::string name = service[0] == '/' ? sender : service;
      self->items.emplace_back(name, path);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer data) {
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    const std::string_view name(property);
    if (name == "IsStatusNotifierHostRegistered") {
      return g_variant_new_boolean(self->m_host_registered ? TRUE : FALSE);
    }
    if (name == "ProtocolVersion") {
      return g_variant_new_int32(0);
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& [bus_name, path] : self->items) {
      g_variant_builder_add(&builder, "s", (bus_name + path).c_str());
    }
    return g_variant_builder_end(&builder);
  }

  GDBusConnection* m_bus;
  GDBusNodeInfo* m_info = nullptr;
  guint m_object = 0;
  guint m_owner = 0;
  bool m_owned = false;
  bool m_host_registered = true;
};

}  // namespace halcyra::testing
