// The tray on a real desktop bus: a StatusNotifierItem watcher of the test's own reads the exported menu
// the way a panel does and clicks its items; without any watcher the icon lands in an XEmbed tray, and
// where neither runs the same menu opens as a popup. Watchers, hosts and trays that come and go later
// are followed.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

#include "app/app_state.h"
#include "app/tray.h"
#include "app/update_status.h"
#include "display/shell/shell_fixture.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/status_notifier_watcher.h"

namespace halcyra {
namespace {

struct MenuEntry {
  int id = 0;
  std::string label;
  bool enabled = true;
  bool separator = false;
};

class TrayDisplayTest : public testing_shell::ShellDisplayTest {
 protected:
  void SetUp() override {
    ShellDisplayTest::SetUp();
    // A connection of the test's own, as a panel has: the tray exports its item on the program's shared
    // connection, and the calls below must not wait on the connection that has to answer them.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr) << (error != nullptr ? error->message : "");
    m_bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_NE(m_bus, nullptr) << (error != nullptr ? error->message : "");
    auto settings = SettingsManager::create(dir().path() / "data");
    ASSERT_TRUE(settings.has_value());
    app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings));
    auto statistics = StatisticsManager::create(dir().path() / "data", clock);
    ASSERT_TRUE(statistics.has_value());
    app->statistics = *statistics;
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, host, &milestones);
    app->scheduler = created.scheduler;
    receiver = std::move(created.receiver);
    place_app_state(shell->state(), app);
    app->scheduler->start_working_internal(PostureCount::Reset);
  }
  void TearDown() override {
    watcher.reset();
    g_object_unref(m_bus);
    ShellDisplayTest::TearDown();
  }

  std::expected<void, std::string> build_tray() {
    const auto icon = context::default_window_icon_rgba();
    TraySetup setup{
        shell->state(), platform::create_appindicator_tray,
        platform::TrayIconPicture{context::kDefaultWindowIconSize, context::kDefaultWindowIconSize, icon},
        dir().path() / "run", [this](std::string_view id) {
          handle_tray_action(TrayActionContext{shell->state(), *host, actions, clock}, id);
        }};
    return setup_tray(setup);
  }

  struct ShownItem {
    std::pair<std::string, std::string> item;  // bus name and object path
    std::string menu_path;
  };
  // Builds the tray while a watcher of the test's own runs, as a panel would: the item the watcher heard
  // of and its menu's path, or empty ones.
  ShownItem show_tray() {
    watcher.emplace(m_bus);
    if (!spin_until([&] { return watcher->owned(); }) || !build_tray().has_value() ||
        !spin_until([&] { return !watcher->items.empty(); })) {
      return {};
    }
    ShownItem shown{watcher->items.front(), {}};
    shown.menu_path = item_property_string(shown.item, "Menu");
    return shown;
  }

  GVariant* call(const std::string& name, const std::string& path, const char* interface, const char* method,
                 GVariant* parameters) {
    // The program answers on the main loop, so the call is made elsewhere while the loop turns.
    struct Call {
      GVariant* reply = nullptr;
      GError* error = nullptr;
      std::atomic<bool> done = false;
    } outcome;
    g_variant_ref_sink(parameters);
    std::jthread caller([&] {
      outcome.reply =
          g_dbus_connection_call_sync(m_bus, name.c_str(), path.c_str(), interface, method, parameters,
                                      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &outcome.error);
      outcome.done = true;
    });
    spin_until([&] { return outcome.done.load(); });
    caller.join();
    g_variant_unref(parameters);
    EXPECT_NE(outcome.reply, nullptr)
        << method << ": " << (outcome.error != nullptr ? outcome.error->message : "");
    g_clear_error(&outcome.error);
    return outcome.reply;
  }

  std::string item_property_string(const std::pair<std::string, std::string>& item, const char* property) {
    GVariant* reply = call(item.first, item.second, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
    if (reply == nullptr) {
      return {};
    }
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    std::string value = g_variant_get_string(inner, nullptr);
    g_variant_unref(inner);
    g_variant_unref(reply);
    return value;
  }

  // The top level of the exported menu, in order, visible entries only.
  std::vector<MenuEntry> read_menu(const std::string& name, const std::string& menu_path) {
    std::vector<MenuEntry> entries;
    GVariant* reply = call(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) {
      return entries;
    }
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      MenuEntry entry;
      GVariant* properties = nullptr;
      g_variant_get_child(child, 0, "i", &entry.id);
      properties = g_variant_get_child_value(child, 1);
      GVariantDict dict;
      g_variant_dict_init(&dict, properties);
      const gchar* text = nullptr;
      if (g_variant_dict_lookup(&dict, "label", "&s", &text)) {
        entry.label = text;
      }
      gboolean flag = TRUE;
      if (g_variant_dict_lookup(&dict, "enabled", "b", &flag)) {
        entry.enabled = flag != FALSE;
      }
      if (g_variant_dict_lookup(&dict, "type", "&s", &text)) {
        entry.separator = std::string_view(text) == "separator";
      }
      gboolean visible = TRUE;
      (void)g_variant_dict_lookup(&dict, "visible", "b", &visible);
      g_variant_dict_clear(&dict);
      g_variant_unref(properties);
      g_variant_unref(child);
      g_variant_unref(boxed);
      if (visible) {
        entries.push_back(entry);
      }
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return entries;
  }

  static std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
      out.push_back(entry.separator ? "-" : entry.label);
    }
    return out;
  }

  void click(const std::string& name, const std::string& menu_path, int id) {
    GVariant* reply = call(name, menu_path, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply != nullptr) {
      g_variant_unref(reply);
    }
  }

  // The menu that is open as a popup: its toplevel is mapped. Null when none is.
  static GtkMenu* open_popup_menu() {
    GtkMenu* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* each = toplevels; each != nullptr && found == nullptr; each = each->next) {
      auto* window = GTK_WIDGET(each->data);
      GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
      if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(window)) {
        found = GTK_MENU(child);
      }
    }
    g_list_free(toplevels);
    return found;
  }

  // The entries of a popup menu as a person sees them ("-" for a separator), with their items.
  static std::vector<std::pair<std::string, GtkWidget*>> popup_entries(GtkMenu* menu) {
    std::vector<std::pair<std::string, GtkWidget*>> entries;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* each = children; each != nullptr; each = each->next) {
      auto* item = GTK_WIDGET(each->data);
      if (!gtk_widget_get_visible(item)) {
        continue;
      }
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        entries.emplace_back("-", item);
      } else {
        const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        entries.emplace_back(label != nullptr ? label : "", item);
      }
    }
    g_list_free(children);
    return entries;
  }

  FakeClock clock;
  std::shared_ptr<testing::RecordingHost> host = std::make_shared<testing::RecordingHost>();
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  MilestoneFlags milestones;
  BreakScheduler::Receiver receiver;
  struct Actions final : ActionHost {
    void show_settings_window(std::optional<std::string_view> route, std::string_view) override {
      routes.emplace_back(route.value_or(""));
    }
    void quit() override { ++quits; }
    std::vector<std::string> routes;
    int quits = 0;
  } actions;
  GDBusConnection* m_bus = nullptr;
  std::optional<testing::StatusNotifierWatcher> watcher;
};

TEST_F(TrayDisplayTest, AWatcherReadsTheMenuAndItsClicksReachTheTimer) {
  const ShownItem shown = show_tray();
  const auto& item = shown.item;
  const std::string& menu_path = shown.menu_path;
  ASSERT_FALSE(menu_path.empty());

  EXPECT_EQ(item_property_string(item, "Id"), "main-tray");
  EXPECT_EQ(item_property_string(item, "Title"), "Halcyra - Break Timer");
  EXPECT_EQ(item_property_string(item, "XAyatanaLabel"), "Short 25:00");
  const std::string icon_folder = item_property_string(item, "IconThemePath");
  const std::string icon_name = item_property_string(item, "IconName");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(icon_folder) / (icon_name + ".png")));

  const std::vector<std::string> expected{"Next short break: 25:00",
                                          "Next long break: 115:00",
                                          "Posture reminder: 10:00",
                                          "Worked today: 0h 0m",
                                          "Clock out in: 8h 0m",
                                          "-",
                                          "Pause",
                                          "Enable No Interruptions",
                                          "-",
                                          "Settings",
                                          "-",
                                          "Quit"};
  std::vector<MenuEntry> menu;
  ASSERT_TRUE(spin_until([&] {
    menu = read_menu(item.first, menu_path);
    return labels(menu) == expected;
  })) << ::testing::PrintToString(labels(menu));
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_FALSE(menu[i].enabled) << menu[i].label;
  }
  for (std::size_t i : {6u, 7u, 9u, 11u}) {
    EXPECT_TRUE(menu[i].enabled) << menu[i].label;
  }

  click(item.first, menu_path, menu[6].id);
  ASSERT_TRUE(spin_until([&] { return app->scheduler->get_state().is_paused; }));
  EXPECT_EQ(app->scheduler->get_state().pause_reason, PauseReason::Manual);

  click(item.first, menu_path, menu[7].id);
  ASSERT_TRUE(spin_until([&] { return app->no_interruptions->load(); }));
  const auto calls = host->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "emit_event no-interruptions-changed true"), calls.end());

  // The refresh the timer-event listener would run: the menu follows.
  ASSERT_TRUE(update_tray_status(shell->state()).has_value());
  ASSERT_TRUE(spin_until([&] {
    menu = read_menu(item.first, menu_path);
    return menu.size() == expected.size() && menu[6].label == "Resume" &&
           menu[7].label == "Disable No Interruptions";
  })) << ::testing::PrintToString(labels(menu));
  EXPECT_EQ(item_property_string(item, "XAyatanaLabel"), "🌙 Focus");
}

// The tray is refreshed every second; a panel hears only of the lines that changed. A refresh with
// nothing new is followed by one that changes the pause item: by the time the panel hears of that,
// it would have heard of anything the first one sent.
TEST_F(TrayDisplayTest, ARefreshSendsThePanelOnlyTheLinesThatChanged) {
  const ShownItem shown = show_tray();
  const auto& item = shown.item;
  const std::string& menu_path = shown.menu_path;
  ASSERT_FALSE(menu_path.empty());
  ASSERT_TRUE(update_tray_status(shell->state()).has_value());
  std::vector<MenuEntry> menu;
  ASSERT_TRUE(spin_until([&] {
    menu = read_menu(item.first, menu_path);
    return menu.size() > 6 && menu[6].label == "Pause";
  }));

  std::vector<std::string> updates;
  const guint subscription = g_dbus_connection_signal_subscribe(
      m_bus, nullptr, "com.canonical.dbusmenu", nullptr, menu_path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
         GVariant* parameters, gpointer data) {
        gchar* text = g_variant_print(parameters, FALSE);
        static_cast<std::vector<std::string>*>(data)->push_back(std::string(signal) + " " + text);
        g_free(text);
      },
      &updates, nullptr);
  // A round trip, so that the subscription is in place before the refreshes.
  (void)read_menu(item.first, menu_path);

  ASSERT_TRUE(update_tray_status(shell->state()).has_value());
  click(item.first, menu_path, menu[6].id);
  ASSERT_TRUE(spin_until([&] { return app->scheduler->get_state().is_paused; }));
  ASSERT_TRUE(update_tray_status(shell->state()).has_value());
  const auto heard = [&](std::string_view text) {
    return std::ranges::any_of(
        updates, [&](const std::string& update) { return update.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(spin_until([&] { return heard("Resume"); })) << ::testing::PrintToString(updates);
  g_dbus_connection_signal_unsubscribe(m_bus, subscription);
  for (const char* unchanged : {"Next short break", "Next long break", "Posture reminder", "Worked today",
                                "Clock out in", "No Interruptions"}) {
    EXPECT_FALSE(heard(unchanged)) << unchanged << " in " << ::testing::PrintToString(updates);
  }
}

TEST_F(TrayDisplayTest, TheUpdateItemStandsBeforeSettingsAsPlainTextAndOpensTheAboutSection) {
  const ShownItem shown = show_tray();
  const auto& item = shown.item;
  const std::string& menu_path = shown.menu_path;
  ASSERT_FALSE(menu_path.empty());

  // A version as a manifest might carry it: nothing of it may turn into markup.
  ASSERT_TRUE(set_update_available(shell->state().try_get<TrayState>(), app, *host, true, true,
                                   "2.0.1 <b>beta</b> &amp;")
                  .has_value());
  std::vector<MenuEntry> menu;
  ASSERT_TRUE(spin_until([&] {
    menu = read_menu(item.first, menu_path);
    return menu.size() > 10 && menu[menu.size() - 3].label == "Settings" &&
           menu[menu.size() - 4].label.starts_with("Update");
  })) << ::testing::PrintToString(labels(menu));
  const MenuEntry& update = menu[menu.size() - 4];
  EXPECT_EQ(update.label, "Update Available 2.0.1 <b>beta</b> &amp;");
  EXPECT_TRUE(update.enabled);

  click(item.first, menu_path, update.id);
  ASSERT_TRUE(spin_until([&] { return actions.routes.size() == 1; }));
  EXPECT_EQ(actions.routes.front(), "/settings?section=about");

  ASSERT_TRUE(set_update_available(shell->state().try_get<TrayState>(), app, *host, true, false, std::nullopt)
                  .has_value());
  ASSERT_TRUE(spin_until([&] {
    menu = read_menu(item.first, menu_path);
    return menu.size() > 10 && menu[menu.size() - 4].separator;
  })) << ::testing::PrintToString(labels(menu));
  EXPECT_EQ(labels(menu).end()[-3], "Settings");
}

TEST_F(TrayDisplayTest, TheDesktopShowsTrayIconsOnlyWithAStatusNotifierHostOrAnXEmbedTray) {
  // The bus is asked from another thread: the test's watcher answers on this thread's main loop.
  const auto host_registered = [&] {
    auto asked = std::async(std::launch::async, platform::status_notifier_host_registered);
    spin_until([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return asked.get();
  };
  // This display is stock GNOME's case: neither kind of tray runs.
  EXPECT_FALSE(host_registered());
  EXPECT_FALSE(platform::xembed_tray_present());
  EXPECT_FALSE(platform::tray_host_present());

  watcher.emplace(m_bus);
  ASSERT_TRUE(spin_until([&] { return watcher->owned(); }));
  EXPECT_TRUE(host_registered());
  watcher.reset();

  auto trayer = ChildProcess::spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "32", "--SetDockType", "false"});
  ASSERT_TRUE(trayer.has_value()) << trayer.error();
  EXPECT_TRUE(spin_until([] { return platform::xembed_tray_present(); }, std::chrono::seconds(10)));
}

TEST_F(TrayDisplayTest, WithoutAWatcherTheIconGoesToAnXEmbedTray) {
  // trayer, a plain XEmbed system tray, as a desktop without StatusNotifierItem hosts has one.
  auto trayer = ChildProcess::spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "32", "--SetDockType", "false"});
  ASSERT_TRUE(trayer.has_value()) << "trayer is needed for this test (scripts/setup installs it): "
                                  << trayer.error();
  // The tray is ready once it owns the system-tray selection of the screen.
  ASSERT_TRUE(eventually(
      [] {
        return command_output("xprop -root 2>/dev/null").find("_NET_SYSTEM_TRAY") != std::string::npos ||
               std::system("xwininfo -name panel >/dev/null 2>&1") == 0;
      },
      std::chrono::seconds(10)));
  const auto tray_windows = [] { return command_output("xwininfo -name panel -tree 2>/dev/null"); };
  const std::string before = tray_windows();

  ASSERT_TRUE(build_tray().has_value());
  EXPECT_TRUE(spin_until([&] { return tray_windows() != before; }, std::chrono::seconds(10)))
      << "no icon was docked into the XEmbed tray:\n"
      << tray_windows();
}

// Where nothing shows the icon, a window of ours opens the tray's menu itself: the very menu a panel
// would show, with the same entries, texts and states, and its choices act as the tray's do.
TEST_F(TrayDisplayTest, WithoutAnyTrayHostTheSameMenuOpensAsAPopupAndActsAsTheTrays) {
  ASSERT_TRUE(build_tray().has_value());
  auto tray = shell->state().try_get<TrayState>();
  ASSERT_NE(tray, nullptr);
  const auto texts = [](const std::vector<std::pair<std::string, GtkWidget*>>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
      out.push_back(entry.first);
    }
    return out;
  };

  ASSERT_TRUE(tray->icon->popup_menu(nullptr).has_value());
  GtkMenu* menu = nullptr;
  ASSERT_TRUE(spin_until([&] { return (menu = open_popup_menu()) != nullptr; })) << "no menu opened";
  auto entries = popup_entries(menu);
  EXPECT_EQ(texts(entries), (std::vector<std::string>{
                                "Next short break: 25:00", "Next long break: 115:00",
                                "Posture reminder: 10:00", "Worked today: 0h 0m", "Clock out in: 8h 0m", "-",
                                "Pause", "Enable No Interruptions", "-", "Settings", "-", "Quit"}));
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_FALSE(gtk_widget_get_sensitive(entries[0].second)) << "the status lines cannot be chosen";
  EXPECT_TRUE(gtk_widget_get_sensitive(entries[6].second));

  // Choosing Pause in the popup pauses the timer, as the tray's Pause does.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), entries[6].second, TRUE);
  ASSERT_TRUE(spin_until([&] { return app->scheduler->get_state().is_paused; }));
  EXPECT_TRUE(spin_until([&] { return open_popup_menu() == nullptr; })) << "the menu closes after a choice";

  // The refresh reaches the popup too: it is one menu.
  ASSERT_TRUE(update_tray_status(shell->state()).has_value());
  ASSERT_TRUE(tray->icon->popup_menu(nullptr).has_value());
  ASSERT_TRUE(spin_until([&] { return (menu = open_popup_menu()) != nullptr; }));
  entries = popup_entries(menu);
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries[6].first, "Resume");
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), entries[11].second, TRUE);
  EXPECT_TRUE(spin_until([&] { return actions.quits == 1; })) << "Quit reaches the program's quit";
}

// Started before the desktop's panel (at login), the program learns of the panel when it comes: a
// watcher's name, a host registering with it or leaving, and an XEmbed tray taking or leaving the
// screen's tray selection are each heard of as they happen.
TEST_F(TrayDisplayTest, TheTrayHostIsFollowedAsWatchersHostsAndXEmbedTraysComeAndGo) {
  std::vector<bool> heard;
  auto watch = platform::watch_tray_host([&](bool present) { heard.push_back(present); });
  EXPECT_FALSE(watch->present());

  // A watcher whose panel has not registered its host yet shows nothing.
  watcher.emplace(m_bus, false);
  ASSERT_TRUE(spin_until([&] { return watcher->owned(); }));
  watcher->set_host_registered(true);
  ASSERT_TRUE(spin_until([&] { return watch->present(); }));
  watcher->set_host_registered(false);
  ASSERT_TRUE(spin_until([&] { return !watch->present(); }));
  watcher->set_host_registered(true);
  ASSERT_TRUE(spin_until([&] { return watch->present(); }));
  // The watcher ends with its panel.
  watcher.reset();
  ASSERT_TRUE(spin_until([&] { return !watch->present(); }));

  auto trayer = ChildProcess::spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "32", "--SetDockType", "false"});
  ASSERT_TRUE(trayer.has_value()) << trayer.error();
  ASSERT_TRUE(spin_until([&] { return watch->present(); }, std::chrono::seconds(10)));
  trayer->terminate();
  ASSERT_TRUE(spin_until([&] { return !watch->present(); }, std::chrono::seconds(10)));

  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true, false}));
}

}  // namespace
}  // namespace halcyra
