// The program's own window behaviour on a real window shell: the keep-on-top and settings close
// listeners, the onboarding window's close handler, and the commands that show windows.

#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>

#include "app/app_commands.h"
#include "app/app_fakes.h"
#include "app/app_host.h"
#include "app/window_listeners.h"
#include "core/commands.h"
#include "display/shell/shell_fixture.h"

namespace halcyra::testing_shell {
namespace {

// Adds the window commands to the shell fixture, with a recording host in place of real usage
// reporting, so a test can read which events a command sent.
class AppWindowsDisplayTest : public ShellDisplayTest {
 public:
  void add_commands(CommandRegistry& registry) override {
    ShellDisplayTest::add_commands(registry);
    // Registered on top of the base fixture's commands; what these report ends up in `events`.
    register_window_commands(registry, *shell, events);
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& event : events->events()) {
      names.push_back(event.name);
    }
    return names;
  }

  // Created with the fixture itself, so it already exists when add_commands passes it on.
  std::shared_ptr<app_fakes::RecordingTimerHost> events = std::make_shared<app_fakes::RecordingTimerHost>();
};

// Describes a window that starts off screen, so that its being visible later can only come from
// the command under test.
WindowDescription hidden(std::string label, std::string route) {
  WindowDescription description;
  description.label = std::move(label);
  description.route = std::move(route);
  description.inner_size = {400, 300};
  description.visible = false;
  return description;
}

TEST_F(AppWindowsDisplayTest, ClosingTheSettingsWindowOnlyHidesIt) {
  shell->add_window_event_listener(settings_close_listener);
  log::Capture logs;
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(settings->is_visible());

  settings->close();

  // The same pointer under the same label shows that the window was kept, not destroyed and made
  // anew.
  ASSERT_EQ(shell->window("settings"), settings);
  EXPECT_FALSE(settings->is_visible());
  EXPECT_EQ(logs.find("Settings window close requested, hiding instead of closing").size(), 1u);
  EXPECT_EQ(logs.find("Settings window hidden successfully").size(), 1u);
  // Any other window closes as usual.
  Window* other = open("settings-2", "/settings");
  ASSERT_NE(other, nullptr);
  other->close();
  EXPECT_EQ(shell->window("settings-2"), nullptr);
}

// Something that shows the window again as it is hidden leaves it on screen: the close is refused all the
// same, and the record says the hide failed rather than that it succeeded.
TEST_F(AppWindowsDisplayTest, ASettingsWindowThatStaysVisibleIsRecordedAsAFailedHide) {
  shell->add_window_event_listener(settings_close_listener);
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  // GTK runs the widget's own hide before connected handlers, so this one shows the window again
  // before the hide call returns, and the listener finds it still visible.
  const gulong shows_again =
      g_signal_connect(settings->impl().window, "hide",
                       G_CALLBACK(+[](GtkWidget* widget, gpointer) { gtk_widget_show(widget); }), nullptr);
  log::Capture logs;

  settings->close();
  // Disconnected at once, or each later hide of the window would be undone as well.
  g_signal_handler_disconnect(settings->impl().window, shows_again);

  ASSERT_EQ(shell->window("settings"), settings);
  EXPECT_TRUE(settings->is_visible());
  EXPECT_TRUE(logs.find("Settings window hidden successfully").empty());
  const auto failed = logs.find("Failed to hide settings window on close request");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
  ASSERT_NE(failed[0].field("error"), nullptr);
  EXPECT_EQ(failed[0].field("error")->text, "the window is still visible after hiding it");
}

TEST_F(AppWindowsDisplayTest, TheOnboardingWindowRefusesToCloseAndTellsItsPage) {
  Window* onboarding = open("onboarding", "/");
  ASSERT_NE(onboarding, nullptr);
  // The handler is given only a way to emit, so the page hears of a refused close through the
  // shell's events.
  onboarding->on_event(onboarding_close_handler(
      [this](std::string_view event, std::string_view payload) { return shell->emit(event, payload); }));
  // The page has to be listening before the first close, since an event sent earlier would not
  // reach it.
  ASSERT_TRUE(js(*onboarding, R"(
    window.__asked = [];
    await window.__HALCYRA_SHELL__.event.listen('onboarding-close-requested', (e) => window.__asked.push(e.payload));
    return true;)")
                  .has_value());

  // Closing twice shows that the refusal is not used up by the first request.
  onboarding->close();
  onboarding->close();

  ASSERT_EQ(shell->window("onboarding"), onboarding);
  EXPECT_TRUE(onboarding->is_visible());
  // One entry per refused close, each with a null payload; events reach the page with a delay, so
  // the list is polled.
  EXPECT_TRUE(spin_until([&] {
    auto asked = js(*onboarding, "return window.__asked;");
    return asked && *asked == "[null,null]";
  }));
  // The end of the onboarding destroys it from a task, without a close request of its own.
  TaskRuntime tasks(1);
  AppHost host(*shell, tasks, events);
  // Destroying is asked for from another thread while this one turns the main loop, and get() is
  // called only once the answer is ready, so neither waits for the other.
  auto destroyed =
      std::async(std::launch::async, [&] { return host.onboarding().destroy_onboarding_window(); });
  ASSERT_TRUE(
      spin_until([&] { return destroyed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  // True says that a window was there to destroy; the second call finds none and answers false,
  // still without an error.
  EXPECT_EQ(destroyed.get(), (std::expected<bool, std::string>(true)));
  EXPECT_EQ(shell->window("onboarding"), nullptr);
  auto again = std::async(std::launch::async, [&] { return host.onboarding().destroy_onboarding_window(); });
  ASSERT_TRUE(
      spin_until([&] { return again.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(again.get(), (std::expected<bool, std::string>(false))) << "no window is no failure";
}

TEST_F(AppWindowsDisplayTest, BreakWindowsAndTheMiniPanelAreKeptOnTopAndTheirClosesLeaveBreadcrumbs) {
  std::vector<std::string> breadcrumbs;
  // The listener gets its breadcrumb sink as a callback, here a list that keeps the order of the
  // records.
  shell->add_window_event_listener(keep_on_top_listener([&](std::string_view category, std::string message) {
    breadcrumbs.push_back(std::string(category) + ": " + message);
  }));
  Window* panel = open("mini-panel", "/mini-panel");
  Window* settings = open("settings", "/settings");
  ASSERT_TRUE(panel && settings);

  // Moving a window is one of its events; only the panel is put back on top for it.
  panel->set_position({120, 80});
  settings->set_position({300, 200});
  // Move events come back from the X server later, so the effect is polled for.
  EXPECT_TRUE(spin_until([&] { return panel->is_always_on_top(); }));
  // The settings window's own move has to go through first; only then does its not being on top
  // say anything.
  EXPECT_TRUE(spin_until([&] { return settings->outer_position().x == 300; }));
  EXPECT_FALSE(settings->is_always_on_top());

  panel->close();
  // The exact list also shows that the moves above left no breadcrumb, and that the request comes
  // before the destruction.
  EXPECT_EQ(breadcrumbs, (std::vector<std::string>{"window_event: mini-panel CloseRequested",
                                                   "window_event: mini-panel Destroyed"}));
}

TEST_F(AppWindowsDisplayTest, ShowSettingsWindowShowsAndFocusesItAndReportsTheOpening) {
  // Made hidden and never shown before the command, which is why the event must say false for
  // was_visible_before.
  auto made = shell->create_window(hidden("settings", "/settings"));
  ASSERT_TRUE(made.has_value());
  Window* settings = *made;
  Window* panel = open("mini-panel", "/mini-panel");
  ASSERT_NE(panel, nullptr);

  // The command is called from the panel's page, so it acts on the window labelled settings and
  // not on its caller.
  auto reply = js(*panel, "return await window.__HALCYRA_IPC__.invoke('show_settings_window');");

  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, "null");
  EXPECT_TRUE(spin_until([&] { return settings->is_visible(); }));
  // The event may be recorded after the page has its reply, so it is waited for before the first
  // entry is read.
  ASSERT_TRUE(spin_until([&] { return !events->events().empty(); }));
  EXPECT_EQ(events->events()[0].name, "app_opened");
  EXPECT_EQ(events->events()[0].properties, (nlohmann::json{{"source", "frontend"},
                                                            {"route", "/settings"},
                                                            {"was_visible_before", false},
                                                            {"was_minimized_before", false}}));
}

TEST_F(AppWindowsDisplayTest, ShowSettingsWindowWithoutTheWindowReportsNothing) {
  Window* panel = open("mini-panel", "/mini-panel");
  ASSERT_NE(panel, nullptr);
  log::Capture logs;

  // The page still gets a plain null when the window is missing; the trouble shows only in the
  // log, and no opening is reported.
  EXPECT_EQ(js(*panel, "return await window.__HALCYRA_IPC__.invoke('show_settings_window');"),
            ScriptResult("null"));

  EXPECT_EQ(logs.find("Settings window not found! This indicates a critical issue - the window may have been "
                      "destroyed unexpectedly")
                .size(),
            1u);
  EXPECT_TRUE(event_names().empty());
}

TEST_F(AppWindowsDisplayTest, AWindowCanShowItselfWithoutTakingTheFocus) {
  // Without a window manager the X server gives the focus to the window under the pointer, and earlier
  // tests leave the pointer where they clicked: park it in a corner that no window of this test covers.
  ASSERT_EQ(std::system("xdotool mousemove 1910 1070"), 0);
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  auto made = shell->create_window(hidden("posture-0", "/"));
  ASSERT_TRUE(made.has_value());
  Window* posture = *made;
  // The page calls the command itself, so it must have finished loading and have its IPC object,
  // even though its window is hidden.
  ASSERT_TRUE(spin_until([&] {
    auto state = js(*posture, "return document.readyState === 'complete' && !!window.__HALCYRA_IPC__;");
    return state && *state == "true";
  }));

  auto reply = js(*posture, "return await window.__HALCYRA_IPC__.invoke('show_current_window_no_activate');");

  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, "null");
  EXPECT_TRUE(spin_until([&] { return posture->is_visible(); }));
  // Checked only after the window is visible, because a hidden window would lack the focus anyway.
  EXPECT_FALSE(posture->is_focused());
}

}  // namespace
}  // namespace halcyra::testing_shell
