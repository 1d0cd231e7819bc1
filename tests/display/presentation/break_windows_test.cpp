// The break windows and their previews on a real window shell, with the screen layout set to one, two and
// three screens on the one screen of the test display.

#include <fmt/format.h>

#include <future>

#include "display/shell/shell_fixture.h"
#include "presentation/break_presentation.h"
#include "presentation/overlay_control.h"
#include "support/platform_fakes.h"

namespace halcyra::testing_shell {
namespace {

// Answers from two plain fields, so a test changes what the presentation is told by assigning them
// between tasks. The two panel calls build nothing: each logs its name in order and succeeds, so a
// test can check which were made and which were not.
class FakePresentationHost final : public PresentationHost {
 public:
  std::optional<AppSettings> settings() override { return current_settings; }
  std::optional<TimerState> timer_state() override { return timer; }
  std::expected<void, std::string> show_light_break_preview_and_wait(LightBreakPosition, const TimerState&,
                                                                     const AppSettings&) override {
    calls.push_back("show_light_break_preview");
    return {};
  }
  std::expected<void, std::string> hide_light_break_panel_and_wait() override {
    calls.push_back("hide_light_break_panel");
    return {};
  }

  std::optional<AppSettings> current_settings = AppSettings::defaults();
  // Empty until a test assigns it, in which case timer_state() answers that there is no timer.
  std::optional<TimerState> timer;
  std::vector<std::string> calls;  // written from the tasks, read after they ended
};

// Three screens side by side on the 1920x1080 test display; each test uses the first `count` of them.
std::vector<MonitorInfo> screens(std::size_t count) {
  // The x offsets 0, 640 and 1280 fill the 1920 width without overlap. The middle screen is only
  // 540 high, so a window sized after a neighbouring screen fails the size check there.
  std::vector<MonitorInfo> all{{"left", {640, 1080}, {0, 0}, 1.0},
                               {"middle", {640, 540}, {640, 0}, 1.0},
                               {"right", {640, 1080}, {1280, 0}, 1.0}};
  // Drops screens from the right: a count of 2 leaves "left" and "middle". The count must not
  // exceed three, as resize would then append default-constructed screens.
  all.resize(count);
  return all;
}

class BreakWindowsTest : public ShellDisplayTest {
 public:
  void configure(ShellConfig& config) override { config.monitor_layout = screens(3); }

  void SetUp() override {
    ShellDisplayTest::SetUp();
    // Has to be managed before any test runs, because recorded_route() dereferences the looked-up
    // OverlayControl without checking it.
    shell->state().manage(std::make_shared<OverlayControl>());
    PresentationServices services;
    services.sound_player = player;
    services.screen_windows = window_list;
    // A constant in place of chance: the preview test sets the theme to "random" and expects this
    // theme's name in the window's address.
    services.random = [] { return 2ULL; };  // "mountains"
    // Building a window can be made to fail here: the label equal to fail_label is refused, and
    // other descriptions go on to the real shell. fail_label is read at each call, so a test may
    // set it after SetUp.
    services.create_window = [this](WindowDescription description) -> std::expected<Window*, std::string> {
      if (description.label == fail_label) {
        return std::unexpected(std::string("the display refused"));
      }
      return shell->create_window(std::move(description));
    };
    presentation = std::make_unique<BreakPresentation>(*shell, tasks, host, std::move(services));
  }

  void TearDown() override {
    // The order matters: tasks that could still call the presentation are stopped first, then the
    // presentation goes while the shell it was built on still exists, and the fixture's own
    // teardown comes last.
    tasks.shutdown();
    presentation.reset();
    ShellDisplayTest::TearDown();
  }

  // Replaces the layout in the running shell's configuration. The assignment itself touches no
  // window, so those already open stay as they are, which is how a test plays a screen being
  // unplugged.
  void set_screens(std::size_t count) { shell->impl().config.monitor_layout = screens(count); }

  // Runs `work` on a worker, as the program's tasks do, turning the main loop until it is done.
  template <typename F>
  auto on_task(F work) -> decltype(work()) {
    // The packaged task carries the work's result, or an exception it throws, through the future
    // to the test thread, where get() returns or rethrows it.
    std::packaged_task<decltype(work())()> job(std::move(work));
    auto result = job.get_future();
    std::thread worker(std::move(job));
    // The test thread is the one that turns the main loop, so it must not block on the future:
    // work that waits for the loop would then never finish. The wait of zero seconds only asks
    // whether the result is there.
    const bool done =
        spin_until([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    worker.join();
    EXPECT_TRUE(done);
    return result.get();
  }

  // Turns the loop until the posted closing has run and the windows are gone.
  bool gone(const std::vector<std::string>& labels) {
    // The labels are looked up afresh on each turn, and one remaining window is enough to keep
    // waiting. An empty list holds at once.
    return spin_until([&] {
      for (const auto& label : labels) {
        if (shell->window(label) != nullptr) {
          return false;
        }
      }
      return true;
    });
  }

  // The lambda returns by value, so the caller gets a copy of the route that it can use after
  // with() has returned. An empty optional means that no route is recorded.
  std::optional<std::string> recorded_route() {
    return shell->state().try_get<OverlayControl>()->current_route.with(
        [](std::optional<std::string>& route) { return route; });
  }

  // This matches by prefix alone: "overlay-" also finds "overlay-preview-0". Counts taken with the
  // shorter prefix are therefore only right in tests that open no preview.
  std::vector<std::string> labels_starting(std::string_view prefix) {
    std::vector<std::string> found;
    for (const auto& label : shell->window_labels()) {
      if (label.starts_with(prefix)) {
        found.push_back(label);
      }
    }
    return found;
  }

  // Whether the window's page (not the blank document before it) has loaded.
  bool page_loaded(Window& window) {
    return spin_until([&] {
      // The title is needed beside readyState, since a blank document can be complete too. Script
      // results arrive as JSON text, hence the comparison with "true"; a script that fails counts
      // as not loaded yet and is tried again.
      auto loaded = js(window, "return document.readyState === 'complete' && document.title === 'overlay';");
      return loaded && *loaded == "true";
    });
  }

  // Whether the page asked to be shown: without a show hook the script leaves the pending flag.
  bool asked_to_show(Window& window) {
    return spin_until([&] {
      auto pending = js(window, "return window.__halcyraPendingShow === true;");
      return pending && *pending == "true";
    });
  }

  std::shared_ptr<FakeSoundPlayer> player =
      std::make_shared<FakeSoundPlayer>(std::set<std::string>{"complete"});
  std::shared_ptr<FakeScreenWindows> window_list = std::make_shared<FakeScreenWindows>();
  FakePresentationHost host;
  TaskRuntime tasks{1};
  std::string fail_label;
  // Being declared last, it is destroyed before the host, the task runtime and the fakes above it,
  // should TearDown not have reset it.
  std::unique_ptr<BreakPresentation> presentation;
};

// The parameter is the number of screens, from one to three.
class BreakWindowsPerScreenCount : public BreakWindowsTest,
                                   public testing::WithParamInterface<std::size_t> {};

TEST_P(BreakWindowsPerScreenCount, EachScreenGetsItsWindowAndEndingTheBreakClosesThemAll) {
  const std::size_t count = GetParam();
  set_screens(count);

  auto opened =
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); });

  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(recorded_route(), "overlay?theme=ocean");
  // The same function gives the layout and the expectation, so index i links the label to its
  // screen: "overlay-1" belongs on "middle", 640x540 at (640, 0).
  const auto expected = screens(count);
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    Window* window = shell->window(fmt::format("overlay-{}", i));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->is_visible());
    EXPECT_TRUE(window->is_always_on_top());
    EXPECT_FALSE(window->is_decorated());
    EXPECT_TRUE(window->is_fullscreen());
    EXPECT_EQ(window->title(), "Halcyra Break");
    // The size may settle only after further turns of the loop, so it is awaited; the position is
    // read once after that.
    ASSERT_TRUE(spin_until([&] { return window->inner_size() == expected[i].size; }));
    EXPECT_EQ(window->outer_position(), expected[i].position);
    EXPECT_TRUE(window->url().ends_with("/overlay?theme=ocean")) << window->url();
    ASSERT_TRUE(page_loaded(*window));
    // The pre-paint script made the document dark before the page drew anything.
    EXPECT_EQ(js(*window, "return document.documentElement.style.backgroundColor;"),
              ScriptResult("\"rgb(15, 32, 39)\""));
  }
  // The loop above looks only at the labels it expects. With one screen, a stray "overlay-1" would
  // pass it unnoticed and fail here.
  EXPECT_EQ(labels_starting("overlay-").size(), count);

  ASSERT_TRUE(presentation->hide_break_overlay_windows().has_value());
  EXPECT_EQ(recorded_route(), std::nullopt);
  EXPECT_TRUE(gone(labels_starting("overlay-")));
}

INSTANTIATE_TEST_SUITE_P(Screens, BreakWindowsPerScreenCount, testing::Values(1u, 2u, 3u));

TEST_F(BreakWindowsTest, AnOpenWindowIsReusedWithItsPageAndTheNewRouteIsRecorded) {
  set_screens(2);
  ASSERT_TRUE(
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); }));
  Window* first = shell->window("overlay-0");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(page_loaded(*first));
  // A global variable lives only as long as its document, so finding it later proves that the page
  // was neither reloaded nor replaced.
  ASSERT_TRUE(js(*first, "window.__marker = 7; return true;").has_value());

  ASSERT_TRUE(
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=desert", true); }));

  EXPECT_EQ(shell->window("overlay-0"), first);
  EXPECT_EQ(js(*first, "return window.__marker;"), ScriptResult("7"));
  // The address and the recorded route part here: the window keeps the page it was opened with
  // (ocean), while the record names the new one (desert).
  EXPECT_TRUE(first->url().ends_with("/overlay?theme=ocean"));
  // It was asked to show itself again.
  EXPECT_TRUE(asked_to_show(*first));
  EXPECT_EQ(recorded_route(), "overlay?theme=desert");
}

TEST_F(BreakWindowsTest, AWindowThatCannotBeBuiltEndsTheOpeningAndKeepsTheEarlierScreensWindows) {
  set_screens(3);
  // A route recorded beforehand shows that a failed opening leaves the record alone: "forest" must
  // still be there, not "ocean".
  presentation->update_current_route("overlay?theme=forest");
  // Windows are built in screen order, so the first one exists when the second is refused, and the
  // third is not attempted.
  fail_label = "overlay-1";

  auto opened =
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); });

  EXPECT_EQ(opened, std::unexpected(std::string("Failed to create overlay window: the display refused")));
  ASSERT_NE(shell->window("overlay-0"), nullptr);
  EXPECT_TRUE(shell->window("overlay-0")->is_visible());
  EXPECT_EQ(shell->window("overlay-2"), nullptr);
  EXPECT_EQ(recorded_route(), "overlay?theme=forest");
}

TEST_F(BreakWindowsTest, EndingTheBreakClosesTheWindowOfAScreenUnpluggedDuringIt) {
  set_screens(3);
  ASSERT_TRUE(
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); }));
  // Three windows are open but the layout now has one screen. Closing only the windows of the
  // current screens would leave "overlay-1" and "overlay-2" behind.
  set_screens(1);

  ASSERT_TRUE(presentation->hide_break_overlay_windows().has_value());

  EXPECT_TRUE(gone({"overlay-0", "overlay-1", "overlay-2"}));
}

TEST_F(BreakWindowsTest, TheTitleStripClosesAndMinimisesItsWindow) {
  set_screens(1);
  ASSERT_TRUE(
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); }));
  Window* window = shell->window("overlay-0");
  ASSERT_NE(window, nullptr);
  GtkWidget* holder = gtk_bin_get_child(GTK_BIN(window->impl().window));
  ASSERT_TRUE(GTK_IS_OVERLAY(holder));
  std::map<std::string, GtkWidget*> buttons;
  std::string title;
  GList* layers = gtk_container_get_children(GTK_CONTAINER(holder));
  for (GList* layer = layers; layer != nullptr; layer = layer->next) {
    // The overlay's children include the page as well as the title strip; the strip is the one
    // that is a box.
    if (!GTK_IS_BOX(layer->data)) {
      continue;
    }
    GtkWidget* centre = gtk_box_get_center_widget(GTK_BOX(layer->data));
    title = centre != nullptr ? gtk_label_get_text(GTK_LABEL(centre)) : "";
    // GTK hands over a new list but not the widgets in it, so the list is freed after the loop and
    // the buttons kept in the map stay owned by the window.
    GList* items = gtk_container_get_children(GTK_CONTAINER(layer->data));
    for (GList* item = items; item != nullptr; item = item->next) {
      if (GTK_IS_BUTTON(item->data)) {
        // The tooltip is an allocated copy that the caller frees; the map has made its own string
        // from it by then. Two buttons with the same tooltip would share one entry and fail the
        // count of two.
        gchar* tooltip = gtk_widget_get_tooltip_text(GTK_WIDGET(item->data));
        buttons[tooltip != nullptr ? tooltip : ""] = GTK_WIDGET(item->data);
        g_free(tooltip);
      }
    }
    g_list_free(items);
  }
  g_list_free(layers);
  EXPECT_EQ(title, "Halcyra Break");
  ASSERT_EQ(buttons.size(), 2u);
  ASSERT_TRUE(buttons.contains("Minimise") && buttons.contains("Close"));

  std::vector<std::string> seen;
  // Registered before either click, so the single entry expected at the end also proves that
  // minimising did not ask the window to close.
  shell->add_window_event_listener([&](Window& closing, WindowEvent& event) {
    if (event.kind() == WindowEventKind::CloseRequested) {
      seen.push_back(closing.label());
    }
  });
  gtk_button_clicked(GTK_BUTTON(buttons["Minimise"]));
  EXPECT_EQ(shell->window("overlay-0"), window);
  gtk_button_clicked(GTK_BUTTON(buttons["Close"]));
  EXPECT_TRUE(gone({"overlay-0"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"overlay-0"}));
}

TEST_F(BreakWindowsTest, PreviewsAreBuiltAnewOnEveryScreenAndClosedWithoutTouchingTheBreak) {
  set_screens(2);
  AppSettings settings = AppSettings::defaults();
  settings.theme = "random";
  host.current_settings = settings;
  ASSERT_TRUE(
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); }));
  ASSERT_TRUE(on_task([&] { return presentation->show_break_overlay_preview(); }));
  Window* preview = shell->window("overlay-preview-1");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->title(), "Halcyra Break Preview");
  EXPECT_TRUE(preview->url().ends_with("/overlay?preview=1&theme=mountains")) << preview->url();
  ASSERT_TRUE(page_loaded(*preview));
  ASSERT_TRUE(js(*preview, "window.__marker = 1; return true;").has_value());

  // A second preview replaces the first at once, under the same label.
  ASSERT_TRUE(on_task([&] { return presentation->show_break_overlay_preview(); }));
  Window* replacement = shell->window("overlay-preview-1");
  ASSERT_NE(replacement, nullptr);
  ASSERT_TRUE(page_loaded(*replacement));
  // The page's marker is checked instead of the pointer, because a new window may be given the
  // address of the destroyed one.
  EXPECT_EQ(js(*replacement, "return window.__marker === undefined;"), ScriptResult("true"));
  EXPECT_EQ(labels_starting("overlay-preview-").size(), 2u);

  on_task([&] {
    presentation->hide_break_overlay_preview();
    return true;
  });
  EXPECT_TRUE(gone({"overlay-preview-0", "overlay-preview-1"}));
  // The whole list is compared: hiding the preview also hides the light-break panel, once, and
  // neither showing the break nor the two previews called the host.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hide_light_break_panel"}));
  EXPECT_NE(shell->window("overlay-0"), nullptr);
  EXPECT_NE(shell->window("overlay-1"), nullptr);

  // In light mode the panel previews instead, and no window opens.
  settings.break_mode = BreakMode::Light;
  host.current_settings = settings;
  ASSERT_TRUE(on_task([&] { return presentation->show_break_overlay_preview(); }));
  EXPECT_TRUE(labels_starting("overlay-preview-").empty());
  // Only the last call is compared, since the earlier hiding is still in the list.
  EXPECT_EQ(host.calls.back(), "show_light_break_preview");
}

TEST_F(BreakWindowsTest, OnlyBreakAndPreviewWindowsCanBeActivatedByAPage) {
  set_screens(1);
  // This window really exists, so its refusal below comes from its label. "overlay-5" is the
  // opposite case: a fitting label with no window behind it. Both give the same "not found" error.
  ASSERT_NE(open("settings", "/settings"), nullptr);
  ASSERT_TRUE(
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); }));

  EXPECT_TRUE(presentation->activate_overlay_window("overlay-0").has_value());
  EXPECT_EQ(presentation->activate_overlay_window("settings"),
            std::unexpected(std::string("Window 'settings' not found")));
  EXPECT_EQ(presentation->activate_overlay_window("overlay-5"),
            std::unexpected(std::string("Window 'overlay-5' not found")));
}

TEST_F(BreakWindowsTest, AFullScreenProgramGetsANoticeAndTheBreakWindowsOpenAsWell) {
  set_screens(2);
  // Another program covers the primary screen (640x1080 in this layout).
  window_list->set(
      std::vector<platform::ScreenWindow>{{1, 0, platform::WindowBounds{640, 1080}, std::string("Player")}});
  host.timer = TimerState{};
  host.timer->state = BreakState::LongBreak;
  // Captures from before the break starts and is not emptied between the two rounds, so the counts
  // add up: one warning after the first notice, two after the second.
  log::Capture logs;

  // The full break taken from the light break: a long break, the settings' theme.
  ASSERT_TRUE(on_task([&] { return presentation->take_full_break(); }));

  EXPECT_EQ(logs.find("Fullscreen app detected, showed notification instead of overlay").size(), 1u);
  EXPECT_NE(shell->window("overlay-1"), nullptr);
  EXPECT_EQ(recorded_route(), "overlay?theme=forest");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hide_light_break_panel"}));
  // The notice runs on a task later; without a notification extension it only warns, and
  // the alert sound (Glass) plays since sounds are on.
  ASSERT_TRUE(spin_until([&] { return !logs.find("Failed to show break notification").empty(); }));
  // The warning may be logged before the notice's task has ended, so the sounds are read only once
  // the tasks are idle.
  tasks.wait_idle();
  EXPECT_EQ(player->played(), (std::vector<std::pair<std::string, float>>{{"complete", 1.0f}}));

  // With sounds off the notice comes without the alert.
  AppSettings quiet = AppSettings::defaults();
  quiet.sound_enabled = false;
  host.current_settings = quiet;
  ASSERT_TRUE(
      on_task([&] { return presentation->show_break_overlay_windows("overlay?theme=ocean", false); }));
  ASSERT_TRUE(spin_until([&] { return logs.find("Failed to show break notification").size() == 2; }));
  tasks.wait_idle();
  // The one sound is the first round's. Waiting for idle tasks beforehand means that a late second
  // sound would have been counted.
  EXPECT_EQ(player->played().size(), 1u);
}

}  // namespace
}  // namespace halcyra::testing_shell
