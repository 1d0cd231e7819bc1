#include <cstdio>

#include "core/json/json.h"
#include "display/shell/extensions/extensions_fixture.h"
#include "support/child_process.h"

namespace halcyra::testing_shell {
namespace {

// Whether a name has an owner on the session bus, asked without starting anything for it.
bool name_has_owner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) {
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

// The summaries and bodies in dunst's history, oldest first (the server keeps the body as it came).
std::vector<std::string> dunst_history() {
  std::vector<std::string> entries;
  auto history = nlohmann::json::parse(command_output("dunstctl history"), nullptr, false);
  if (history.is_discarded() || !history.contains("data") || history["data"].empty()) {
    return entries;
  }
  for (const auto& entry : history["data"][0]) {
    entries.push_back(entry["summary"]["data"].get<std::string>() + " | " +
                      entry["body"]["data"].get<std::string>());
  }
  std::reverse(entries.begin(), entries.end());
  return entries;
}

// Notifications through libnotify to a dunst of the test's own, started before the first notification:
// one that the bus would start by itself may come up without the test's display and stall every call.
class NotificationsDisplayTest : public ExtensionsDisplayTest {
 public:
  void SetUp() override {
    auto server = ChildProcess::spawn({"dunst"});
    ASSERT_TRUE(server.has_value()) << server.error();
    m_server.emplace(std::move(*server));
    ASSERT_TRUE(spin_until([] { return name_has_owner("org.freedesktop.Notifications"); }))
        << "dunst did not take the notification service";
    ExtensionsDisplayTest::SetUp();
  }
  bool use_real_notifications() const override { return true; }

 private:
  std::optional<ChildProcess> m_server;
};

TEST_F(NotificationsDisplayTest, PagesAndTheProgramPostPlainTextNotifications) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.notification.isPermissionGranted()"), ok(true));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.notification.requestPermission()"), ok("granted"));
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.core.invoke('plugin:notification|permission_state')"),
            ok("granted"));
  EXPECT_EQ(call(*settings,
                 "__HALCYRA_SHELL__.notification.sendNotification({ title: 'Time for a break!', "
                 "body: 'Look away <b>now</b> & rest' })"),
            ok(nullptr));
  std::expected<void, std::string> shown;
  std::thread([&] {
    shown = show_notification(*shell, "Meeting started", "Breaks wait until it ends");
  }).join();
  EXPECT_TRUE(shown.has_value()) << shown.error();

  ASSERT_EQ(std::system("dunstctl close-all"), 0);
  std::vector<std::string> history;
  ASSERT_TRUE(spin_until([&] { return (history = dunst_history()).size() == 2; }));
  // dunst reads markup, so the plain text reached it escaped and shows as it was written.
  EXPECT_EQ(history,
            (std::vector<std::string>{"Time for a break! | Look away &lt;b&gt;now&lt;/b&gt; &amp; rest",
                                      "Meeting started | Breaks wait until it ends"}));
}

TEST_F(NotificationsDisplayTest, ANotificationWithoutATitleIsRefused) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(call(*settings, "__HALCYRA_SHELL__.notification.sendNotification({ body: 'no title' })"),
            error("invalid args `options` for command `plugin:notification|notify`: missing field `title`"));
}

}  // namespace
}  // namespace halcyra::testing_shell
