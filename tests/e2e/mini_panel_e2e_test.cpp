// The mini panel of the real program: where it appears, what it shows, that a dragged panel stays where
// the user put it when the settings are saved, and how it stands in for the tray where no tray host is.

#include <gio/gio.h>

#include <atomic>
#include <thread>

#include "core/json/json.h"
#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"
#include "support/child_process.h"
#include "support/status_notifier_watcher.h"

namespace halcyra::e2e {
namespace {

// A panel's StatusNotifierItem watcher on a thread and bus connection of its own, so that it answers the
// program at once whatever the test is waiting on. It owns its name once made; it leaves the bus when it
// goes, as a panel that ends does.
class WatcherOnItsOwnThread {
 public:
  WatcherOnItsOwnThread() {
    m_thread = std::jthread([this] { run(); });
    if (!wait_until([&] { return m_ready.load() || m_failed.load(); }, std::chrono::seconds(10)) ||
        m_failed.load()) {
      ADD_FAILURE() << "the test's watcher did not get its name on the session bus";
    }
  }
  ~WatcherOnItsOwnThread() {
    m_stop = true;
    if (GMainContext* context = m_context.load()) {
      g_main_context_wakeup(context);
    }
  }
  WatcherOnItsOwnThread(const WatcherOnItsOwnThread&) = delete;
  WatcherOnItsOwnThread& operator=(const WatcherOnItsOwnThread&) = delete;

 private:
  void run() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    m_context = context;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus =
        address == nullptr
            ? nullptr
            : g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr);
    g_free(address);
    if (bus == nullptr) {
      m_failed = true;
    } else {
      {
        testing::StatusNotifierWatcher watcher(bus);
        while (!m_stop.load()) {
          m_ready = watcher.owned();
          g_main_context_iteration(context, TRUE);
        }
      }
      // Closing sends what is still queued, the name's release among it.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
    m_context = nullptr;
    g_main_context_unref(context);
  }

  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_stop{false};
  std::atomic<GMainContext*> m_context{nullptr};
  std::jthread m_thread;  // last: it ends before the flags it uses go
};

class MiniPanelProgramTest : public ProgramTest {
 protected:
  void write_settings_with_panel() {
    AppSettings settings = onboarded_settings();
    settings.mini_panel_enabled = true;
    ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  }

  // The panel window's outer position and inner size, physical pixels, as the window shell has them.
  std::optional<std::pair<nlohmann::json, nlohmann::json>> geometry() const {
    auto position = invoke("plugin:window|outer_position", {{"label", "mini-panel"}});
    auto size = invoke("plugin:window|inner_size", {{"label", "mini-panel"}});
    if (!position || !size) {
      return std::nullopt;
    }
    return std::pair{*position, *size};
  }

  std::string text_of(std::string_view css) const {
    auto text = session().execute(
        "const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : '';",
        nlohmann::json::array({css}));
    return text && text->is_string() ? text->get<std::string>() : std::string();
  }

  // A desktop of no particular kind (not GNOME), with onboarding done and the panel switched off.
  void start_with_panel_switched_off() {
    AppSettings settings = quiet_settings();
    settings.mini_panel_enabled = false;
    ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
    ASSERT_TRUE(start_program());
  }

  // The texts of the panel's buttons; empty while the panel cannot be read.
  std::vector<std::string> panel_buttons() const {
    if (!session().switch_to_label("mini-panel")) {
      return {};
    }
    auto buttons = session().execute(
        "return [...document.querySelectorAll('button')].map((b) => b.textContent.trim());");
    return buttons && buttons->is_array() ? buttons->get<std::vector<std::string>>()
                                          : std::vector<std::string>{};
  }

  // True once the program's window list was read and holds no panel.
  bool panel_is_closed() const {
    auto labels = invoke("plugin:window|get_all_windows");
    return labels && labels->is_array() &&
           std::find(labels->begin(), labels->end(), nlohmann::json("mini-panel")) == labels->end();
  }

  static void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto tool = ChildProcess::spawn(argv);
    ASSERT_TRUE(tool.has_value()) << tool.error();
    EXPECT_EQ(tool->wait(), 0);
  }
};

TEST_F(MiniPanelProgramTest, AppearsBottomRightFollowsTheTimerAndKeepsItsDraggedPlaceOnSave) {
  // A desktop whose panel shows the tray icon: the mini panel is the plain one, without the tray's part.
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
  WatcherOnItsOwnThread tray;
  write_settings_with_panel();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(wait_until([&] { return session().switch_to_label("mini-panel"); }));

  // 120 x 130 in the bottom-right corner of the 1920 x 1080 screen, flush with its edges.
  const auto corner =
      std::pair{nlohmann::json{{"x", 1800}, {"y", 950}}, nlohmann::json{{"width", 120}, {"height", 130}}};
  ASSERT_TRUE(wait_until([&] { return geometry() == corner; })) << geometry().value_or(corner).first;

  // The three rows, filled from the timer and the day.
  // The page reads the timer, the settings and the day one after another, so the rows fill in turn.
  ASSERT_TRUE(wait_until([&] { return text_of(".row:nth-of-type(1) .value") != "--"; }));
  EXPECT_TRUE(wait_until([&] { return text_of("section.card > .row:nth-of-type(3) .value").ends_with('m'); }))
      << text_of("section.card > .row:nth-of-type(3) .value");
  EXPECT_EQ(
      session().execute("return [...document.querySelectorAll('.row .label')].map((e) => e.textContent);"),
      DriverResult(nlohmann::json::array({"Short break", "Long break", "Daily limit"})));
  EXPECT_EQ(session().execute("return document.querySelectorAll('button').length;"), DriverResult(0));

  // A paused timer reaches the panel through "timer-update".
  EXPECT_TRUE(text_of(".paused").empty());
  ASSERT_EQ(invoke("pause_timer"), CallResult(nullptr));
  EXPECT_TRUE(wait_until([&] { return text_of(".paused") == "Paused"; }));

  // The user drags the panel away by its card, at a person's pace: the page asks for the drag when the
  // button goes down, and the window follows the pointer from then on. A loaded machine may answer the
  // press only after the button is up again; the user then simply drags once more.
  std::optional<std::pair<nlohmann::json, nlohmann::json>> dragged;
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    xdotool({"mousemove", "1860", "1040", "mousedown", "1", "sleep", "0.5", "mousemove", "1800", "1000",
             "sleep", "0.2", "mousemove", "1500", "700", "sleep", "0.3", "mouseup", "1"});
    moved = wait_until(
        [&] {
          dragged = geometry();
          return dragged && dragged->first != corner.first;
        },
        std::chrono::seconds(3));
  }
  ASSERT_TRUE(moved) << "the panel did not move";

  // Saving the settings synchronises the panel again; it stays where it was put, also after the delayed
  // checks that follow a synchronisation.
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  ASSERT_EQ(invoke("update_settings", {{"newSettings", *settings}}), CallResult(nullptr));
  std::optional<std::pair<nlohmann::json, nlohmann::json>> after;
  EXPECT_FALSE(wait_until(
      [&] {
        auto now = geometry();
        if (now) {
          after = now;
        }
        return now && now != dragged;
      },
      std::chrono::milliseconds(1500)))
      << "the panel moved to " << after.value_or(corner).first;
}

// This display runs neither a StatusNotifierItem host nor an XEmbed tray: the panel is all there is of
// the program on screen, so it carries the tray's controls and, on a secondary click, the tray's menu.
TEST_F(MiniPanelProgramTest, WithoutATrayHostThePanelCarriesTheTraysButtonsAndMenuWhoseQuitEndsTheProgram) {
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
  ScopedEnv filter("HALCYRA_LOG", "halcyra=debug,halcyra_lib=debug");
  start_with_panel_switched_off();
  std::vector<std::string> buttons;
  ASSERT_TRUE(wait_until([&] {
    buttons = panel_buttons();
    return buttons == std::vector<std::string>{"Pause", "Focus", "Settings"};
  })) << ::testing::PrintToString(buttons);

  // The buttons act as the tray's items do.
  ASSERT_TRUE(session().click(".controls button:nth-of-type(1)").has_value());
  EXPECT_TRUE(wait_until([&] {
    buttons = panel_buttons();
    return !buttons.empty() && buttons.front() == "Resume";
  }));
  ASSERT_TRUE(session().click(".controls button:nth-of-type(2)").has_value());
  EXPECT_TRUE(wait_until([&] { return invoke("get_no_interruptions_mode") == CallResult(true); }));
  ASSERT_TRUE(session().click(".controls button:nth-of-type(3)").has_value());
  ASSERT_TRUE(session().switch_to_label("settings"));
  EXPECT_TRUE(wait_until(
      [&] { return session().execute("return document.visibilityState;") == DriverResult("visible"); }));

  // A secondary click on the panel opens the tray's own menu; its last entry is Quit.
  auto position = invoke("plugin:window|outer_position", {{"label", "mini-panel"}});
  ASSERT_TRUE(position.has_value()) << position.error();
  const int x = position->at("x").get<int>() + 60;
  const int y = position->at("y").get<int>() + 10;
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "3"});
  ASSERT_TRUE(wait_until([&] {
    return program_output().find("Opened the tray menu from the mini panel") != std::string::npos;
  })) << program_output();
  xdotool({"key", "End", "Return"});
  EXPECT_EQ(wait_for_exit(std::chrono::seconds(10)), 0);
  EXPECT_NE(program_output().find("Tray menu action invoked menu_item=\"quit\""), std::string::npos)
      << program_output();
}

// Started at login before the desktop's panel: the panel stands in for the tray until one shows up, then
// the switch decides (off: the panel goes); when the tray goes again, the panel is back with its buttons.
TEST_F(MiniPanelProgramTest, ATrayThatComesLaterLetsTheSwitchHideThePanelAndOneThatGoesBringsItBack) {
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
  start_with_panel_switched_off();
  ASSERT_TRUE(wait_until([&] { return panel_buttons().size() == 3; }));
  ASSERT_TRUE(session().switch_to_label("settings"));
  EXPECT_EQ(invoke("get_mini_panel_rule"),
            CallResult(nlohmann::json{{"forced", true}, {"reason", "noTrayHost"}}));
  EXPECT_TRUE(wait_until([&] { return !text_of("[data-testid=mini-panel-no-tray]").empty(); }))
      << "the settings page says why the panel shows";

  std::optional<WatcherOnItsOwnThread> panel;
  panel.emplace();
  EXPECT_TRUE(wait_until([&] { return panel_is_closed(); }))
      << "the switch is off, and a tray shows the icon";
  EXPECT_EQ(invoke("get_mini_panel_rule"),
            CallResult(nlohmann::json{{"forced", false}, {"reason", nullptr}}));
  EXPECT_TRUE(wait_until([&] { return text_of("[data-testid=mini-panel-no-tray]").empty(); }));

  panel.reset();
  EXPECT_TRUE(wait_until([&] { return panel_buttons().size() == 3; })) << "no panel with its buttons";
}

}  // namespace
}  // namespace halcyra::e2e
