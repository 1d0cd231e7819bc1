/*
 * Drives the shell's windows on a real X display and checks what the program, its pages and the X
 * server each see of them. Tests open windows through the fixture, act on them with page scripts,
 * GTK calls or xdotool, and then turn the event loop with spin_until, since most effects arrive
 * only as events are handled. The tests of the start-up run first drop the fixture's shell and
 * make their own from a fresh config, because they need to call run themselves. Fixtures that need
 * another config override configure.
 */
#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

#include "core/json/json.h"
#include "shell_fixture.h"
#include "support/child_process.h"

// From gdk/gdkx.h, whose X11 macros would clash with the code under test.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace halcyra::testing_shell {
namespace {

using WindowsDisplayTest = ShellDisplayTest;

TEST_F(WindowsDisplayTest, ACloseRequestCanBeRefused) {
  std::vector<std::string> seen;
  // The one listener both records the order of events and decides on the close, so the list shows
  // what was asked before the outcome of each request.
  shell->add_window_event_listener([&](Window& window, WindowEvent& event) {
    if (event.kind() == WindowEventKind::CloseRequested || event.kind() == WindowEventKind::Destroyed) {
      seen.push_back(window.label() + " " + std::string(event.name()));
    }
    // Only the settings window refuses, and hides instead. The panel passes through the same
    // listener untouched, which shows that a refusal holds for one window and not for the shell.
    if (event.kind() == WindowEventKind::CloseRequested && window.label() == "settings") {
      event.prevent_close();
      window.hide();
    }
  });
  Window* settings = open("settings", "/settings");
  Window* panel = open("mini-panel", "/mini-panel");
  ASSERT_TRUE(settings && panel);

  // As the window manager asks (the title bar's close button) ...
  gtk_window_close(settings->impl().window);
  // gtk_window_close only queues the delete event, so the loop has to turn before the listener
  // hears of it.
  ASSERT_TRUE(spin_until([&] { return !seen.empty(); }));
  // The same pointer must come back: a refused close keeps the Window itself, not a new one under
  // the old label.
  EXPECT_EQ(shell->window("settings"), settings);
  EXPECT_FALSE(settings->is_visible());

  // ... and as a page asks: the refused window stays, the other one goes.
  auto closed = js(*panel, "await window.__HALCYRA_SHELL__.window.getCurrentWindow().close(); return true;");
  ASSERT_TRUE(spin_until([&] { return shell->window("mini-panel") == nullptr; }));
  // The settings window has no Destroyed entry, and the panel's request comes before its end.
  EXPECT_EQ(seen, (std::vector<std::string>{"settings CloseRequested", "mini-panel CloseRequested",
                                            "mini-panel Destroyed"}));
  EXPECT_EQ(shell->window_labels(), (std::vector<std::string>{"settings"}));
}

TEST_F(WindowsDisplayTest, DestroyingSkipsTheCloseRequestAndFreesTheLabel) {
  std::vector<std::string> seen;
  shell->add_window_event_listener([&](Window&, WindowEvent& event) {
    // Every close request is refused here, so the window can go only if destroy() does not ask.
    if (event.kind() == WindowEventKind::CloseRequested) {
      event.prevent_close();
    }
    // Moves, resizes and focus changes depend on the window manager and its timing, so they are
    // left out to keep the expected list exact.
    if (event.kind() != WindowEventKind::Moved && event.kind() != WindowEventKind::Resized &&
        event.kind() != WindowEventKind::Focused) {
      seen.push_back(std::string(event.name()));
    }
  });
  Window* window = open("onboarding", "/");
  ASSERT_NE(window, nullptr);
  window->destroy();
  // Checked without turning the loop: the label must be gone and the event delivered by the time
  // destroy() returns.
  EXPECT_EQ(shell->window("onboarding"), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"Destroyed"}));
  WindowDescription bad;
  // The space makes the label invalid, and create_window answers with an error instead of a
  // window.
  bad.label = "bad label";
  EXPECT_FALSE(shell->create_window(bad).has_value());
  EXPECT_NE(open("onboarding", "/"), nullptr) << "the label is free again";
  WindowDescription twice;
  twice.label = "onboarding";
  EXPECT_FALSE(shell->create_window(twice).has_value()) << "but only once";
}

// A page's window goes with everything it held: the GTK window, the web view (and with it the page in
// the web process) and the view's content manager. A reference kept anywhere would keep a closed break
// window's page alive, painting, in the shared web process.
TEST_F(WindowsDisplayTest, AClosedWindowFreesItsWebViewAndContentManager) {
  Window* window = open("overlay-0", "/");
  ASSERT_NE(window, nullptr);
  // An answer from the page proves that the web process side is up before the window closes, so
  // the test covers a view in real use.
  ASSERT_TRUE(js(*window, "return true;"));
  // One count for each object watched below: the GTK window, the web view and the content manager.
  // Each takes one off as it goes, so 0 means that all three are gone.
  int alive = 3;
  // A weak reference does not keep its object alive, so watching cannot itself cause the leak the
  // test looks for. The lambda captures nothing, as it must to convert to a C callback, and gets
  // the counter through the data pointer.
  const GWeakNotify gone = [](gpointer data, GObject*) { --*static_cast<int*>(data); };
  g_object_weak_ref(G_OBJECT(window->impl().window), gone, &alive);
  g_object_weak_ref(G_OBJECT(window->impl().view), gone, &alive);
  g_object_weak_ref(G_OBJECT(window->impl().content), gone, &alive);

  window->close();

  // The last references may be dropped from later loop turns, so the count is polled rather than
  // read once.
  EXPECT_TRUE(spin_until([&] { return alive == 0; })) << alive << " of the window's objects are still alive";
  EXPECT_EQ(shell->window("overlay-0"), nullptr);
}

TEST_F(WindowsDisplayTest, ANavigationToAnotherOriginIsRefusedAndLinksGoToTheOpener) {
  std::vector<std::string> opened;
  // Label and address go into one string, so the comparison at the end also checks which window
  // the click came from.
  shell->set_link_handler(
      [&](const LinkClick& click) { opened.push_back(click.window_label + " " + click.url); });
  log::Capture capture;
  Window* window = open("settings", "/settings");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(
      js(*window, "window.__marker = 'still here'; location.href = 'https://example.com/'; return true;"));
  // Waiting for the log entry makes sure the navigation has been decided. Reading the marker
  // earlier could pass simply because nothing had happened yet.
  ASSERT_TRUE(spin_until(
      [&] { return !capture.find("Refused a navigation away from the program's pages").empty(); }));
  auto marker = js(*window, "return window.__marker;");
  ASSERT_TRUE(marker.has_value());
  // The marker lives on the page's window object, so it survives only if the document was not
  // replaced. Results come back as JSON text, hence the inner quotes.
  EXPECT_EQ(*marker, R"("still here")");
  EXPECT_EQ(window->url(), "halcyra://localhost/settings");
  EXPECT_TRUE(opened.empty()) << "a script's navigation is not a link the user followed";

  // Links as the user clicks them: a real button press and release on each.
  ASSERT_TRUE(js(*window, R"(
    const links = [['https://example.org/help', '_blank'], ['mailto:team@example.org', ''], ['ftp://example.org/file', '']];
    links.forEach(([href, target], index) => {
      const link = document.createElement('a');
      link.href = href;
      link.target = target;
      link.textContent = href;
      link.style.cssText = `position:absolute; left:0; top:${index * 60}px; width:300px; height:50px; display:block`;
      document.body.appendChild(link);
    });
    return true;)"));
  // xdotool needs the X id of the top-level window; the coordinates it is given are then relative
  // to that window and not to the screen.
  const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window->impl().window)));
  // An ASSERT inside the lambda leaves only the lambda. The wait after each click is what stops
  // the test when a click had no effect.
  auto click = [&](int y) {
    const auto command = fmt::format("xdotool mousemove --window {} 20 {} click 1", xid, y);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  // The links are 50 pixels high and start at 0, 60 and 120, so 25, 85 and 145 hit their middles;
  // x = 20 lies within their width of 300.
  click(25);
  ASSERT_TRUE(spin_until([&] { return opened.size() == 1; }));
  click(85);
  ASSERT_TRUE(spin_until([&] { return opened.size() == 2; }));
  // The ftp link goes to neither the opener nor the view. The log then holds two refusals: the
  // script's from above and this one.
  click(145);
  ASSERT_TRUE(spin_until(
      [&] { return capture.find("Refused a navigation away from the program's pages").size() == 2; }));
  EXPECT_EQ(opened, (std::vector<std::string>{"settings https://example.org/help",
                                              "settings mailto:team@example.org"}));
  EXPECT_EQ(window->url(), "halcyra://localhost/settings");
}

TEST_F(WindowsDisplayTest, AWorkerGetsItsResultFromTheMainThread) {
  Window* window = open("settings", "/settings");
  ASSERT_NE(window, nullptr);
  std::optional<std::expected<std::string, std::string>> result;
  // The worker waits for the main thread, so the main thread must keep turning its loop meanwhile.
  std::thread worker([&] {
    auto outcome =
        run_on_main_thread_with_result(*shell, [this]() -> std::expected<std::string, std::string> {
          Window* found = shell->window("settings");
          if (found == nullptr) {
            return std::unexpected(std::string("no settings window"));
          }
          return found->url();
        });
    // The result is written by a posted task, so both the write and the polling below happen on
    // the main thread and need no lock.
    ASSERT_TRUE(shell->post([&result, outcome = std::move(outcome)] { result = outcome; }).has_value());
  });
  ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
  // Joined only once the result is in. Joining earlier would block the main thread while the
  // worker waits for it, and neither would go on.
  worker.join();
  ASSERT_TRUE(result->has_value()) << result->error();
  EXPECT_EQ(**result, "halcyra://localhost/settings");
}

TEST_F(WindowsDisplayTest, WindowsAreBuiltAsDescribed) {
  WindowDescription description;
  description.label = "mini-panel";
  description.route = "/mini-panel";
  description.title = "Mini panel";
  description.inner_size = {320, 140};
  description.resizable = false;
  description.decorations = false;
  description.always_on_top = true;
  description.skip_taskbar = true;
  description.centred = true;
  Window* window = open(description);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(spin_until([&] {
    return window->inner_size() == PhysicalSize{320, 140};
  })) << window->inner_size().width
      << "x" << window->inner_size().height;
  EXPECT_EQ(window->title(), "Mini panel");
  // No icon of its own: it shows the program's.
  GList* icons = gtk_window_get_default_icon_list();
  // One icon, 32 pixels wide, is the program's default that windows without their own fall back
  // on.
  ASSERT_EQ(g_list_length(icons), 1u);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), 32);
  // Frees only the list: GTK hands out a copy of it without adding references to the pixbufs.
  g_list_free(icons);
  EXPECT_FALSE(window->is_resizable());
  EXPECT_FALSE(window->is_decorated());
  EXPECT_TRUE(window->is_always_on_top());
  EXPECT_TRUE(window->is_visible());
  // Centred on the 1920x1080 screen of the private display.
  EXPECT_EQ(window->outer_position(), (PhysicalPosition{800, 470}));

  // The window was made not resizable, which binds the user's dragging; a size set by the page
  // must still take effect.
  auto resized = js(*window, R"(
    const { window: windows, dpi } = window.__HALCYRA_SHELL__;
    return await windows.getCurrentWindow().setSize(new dpi.LogicalSize(300, 100));)");
  ASSERT_TRUE(resized.has_value()) << resized.error();
  // The command gives no value, which reaches the test as JSON null.
  EXPECT_EQ(*resized, "null");
  ASSERT_TRUE(spin_until([&] {
    return window->inner_size() == PhysicalSize{300, 100};
  })) << window->inner_size().width
      << "x" << window->inner_size().height;
  auto queried = js(*window, R"(
    const { window: windows, app } = window.__HALCYRA_SHELL__;
    const current = windows.getCurrentWindow();
    return [await current.innerSize(), await current.isAlwaysOnTop(), await current.scaleFactor(),
            await app.getVersion()];)");
  ASSERT_TRUE(queried.has_value()) << queried.error();
  // Both sides are parsed, so key order and spacing in the page's text do not matter.
  EXPECT_EQ(nlohmann::json::parse(*queried),
            nlohmann::json::parse(R"([{"width":300,"height":100},true,1.0,"1.0.3"])"));
}

// What the screen shows at a point, as the X server has it (composited where a compositor runs).
Rgba shown_colour_at(int x, int y) {
  // Returned unchanged when the screen cannot be read. Its alpha of 0 differs from the 255 of each
  // colour read below, so a failed read cannot pass for a match.
  Rgba colour{0, 0, 0, 0};
  if (GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1)) {
    const guchar* data = gdk_pixbuf_get_pixels(pixel);
    colour = Rgba{data[0], data[1], data[2], 255};
    g_object_unref(pixel);
  }
  return colour;
}

TEST_F(WindowsDisplayTest, ATransparentBackgroundLetsTheDesktopThroughOrKeepsTheOpaqueDefault) {
  WindowDescription description;
  description.inner_size = {200, 150};
  // With its size of 200x150 the window covers x 100 to 300 and y 100 to 250. The point 200,175 is
  // its centre, and 50,50 lies on the desktop beside it.
  description.position = LogicalPosition{100, 100};
  description.decorations = false;
  // The page paints nothing of its own.
  description.route = "/mini-panel";
  description.background = Rgba{0, 0, 0, 0};
  const Rgba white{255, 255, 255, 255};

  // Without a compositor nothing can show through: the web view's own white, never black.
  description.label = "plain";
  ASSERT_NE(open(description), nullptr);
  EXPECT_TRUE(spin_until([&] { return shown_colour_at(200, 175) == white; }))
      << "shows " << int{shown_colour_at(200, 175).red};
  // The same description is used again at the same place, so the first window has to go before the
  // second is looked at.
  shell->window("plain")->destroy();

  auto compositor = ChildProcess::spawn({"xcompmgr"});
  ASSERT_TRUE(compositor.has_value()) << compositor.error();
  // The second window may be made only once GDK knows of the compositor; before that it would get
  // the opaque default just checked.
  ASSERT_TRUE(spin_until([] { return gdk_screen_is_composited(gdk_screen_get_default()); }));
  description.label = "see-through";
  ASSERT_NE(open(description), nullptr);
  // The window shows the desktop as it is beside the window.
  EXPECT_TRUE(spin_until([&] {
    const Rgba desktop = shown_colour_at(50, 50);
    // The desktop must not be white, or an opaque white view would look just like a transparent
    // one.
    return desktop != white && shown_colour_at(200, 175) == desktop;
  })) << "shows "
      << int{shown_colour_at(200, 175).red} << " beside " << int{shown_colour_at(50, 50).red};
  shell->window("see-through")->destroy();
  // The condition is never true, so this simply turns the loop for 100 ms after the destroy, while
  // the compositor object still exists.
  spin_until([] { return false; }, std::chrono::milliseconds(100));
}

TEST_F(WindowsDisplayTest, PagesSeeWhereThePointerIs) {
  Window* window = open("mini-panel", "/mini-panel");
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(std::system("xdotool mousemove 123 456"), 0);
  // The shell has to see the new position first, so that the page's question below cannot be
  // answered with the old one.
  ASSERT_TRUE(spin_until([&] { return shell->cursor_position() == PhysicalPosition{123, 456}; }));
  auto seen = js(*window, "return await window.__HALCYRA_SHELL__.window.cursorPosition();");
  ASSERT_TRUE(seen.has_value()) << seen.error();
  EXPECT_EQ(nlohmann::json::parse(*seen), nlohmann::json::parse(R"({"x":123,"y":456})"));
}

class MonitorLayoutDisplayTest : public ShellDisplayTest {
 protected:
  void configure(ShellConfig& config) override {
    // Two screens side by side: left is 1920x1080 at the origin with no scale given, and right is
    // 2560x1440 starting at x = 1920 with scale 2.
    config.monitor_layout = *parse_monitor_layout("1920x1080+0+0:left;2560x1440+1920+0@2:right");
  }
};

TEST_F(MonitorLayoutDisplayTest, TheConfiguredScreensAreWhatPagesSee) {
  Window* window = open("overlay-1", "/");
  ASSERT_NE(window, nullptr);
  auto seen = js(*window, R"(
    const windows = window.__HALCYRA_SHELL__.window;
    return [await windows.availableMonitors(), (await windows.primaryMonitor()).name,
            (await windows.monitorFromPoint(2000, 10)).name, await windows.monitorFromPoint(5000, 10)];)");
  ASSERT_TRUE(seen.has_value()) << seen.error();
  auto result = nlohmann::json::parse(*seen);
  ASSERT_EQ(result[0].size(), 2u);
  EXPECT_EQ(
      result[0][1],
      nlohmann::json::parse(
          R"({"name":"right","size":{"width":2560,"height":1440},"position":{"x":1920,"y":0},"scaleFactor":2.0})"));
  // The left screen is the primary one. The point 2000,10 falls on the right screen, which spans x
  // 1920 to 4480, while 5000 is past both and gives null rather than the nearest screen.
  EXPECT_EQ(result[1], "left");
  EXPECT_EQ(result[2], "right");
  EXPECT_TRUE(result[3].is_null());
}

TEST_F(MonitorLayoutDisplayTest, APageCannotSizeItsWindowBeyondTheLargestScreen) {
  Window* window = open("mini-panel", "/mini-panel");
  ASSERT_NE(window, nullptr);
  auto asked = js(*window, R"(
    const shell = window.__HALCYRA_SHELL__;
    await shell.window.getCurrentWindow().setSize(new shell.dpi.PhysicalSize(32000, 32000));
    return true;)");
  // Asking for too much is not an error: the call succeeds and the size is cut down to the limit.
  ASSERT_TRUE(asked.has_value()) << asked.error();
  // The left screen, 1920x1080 at scale 1, is larger than the right one's 1280x720 logical pixels.
  EXPECT_TRUE(spin_until([&] {
    return window->inner_size() == PhysicalSize{1920, 1080};
  })) << window->inner_size().width
      << "x" << window->inner_size().height;
}

TEST_F(WindowsDisplayTest, RunRunsTheSetUpStepsThenCreatesTheDeclaredWindows) {
  // A second shell with a declared hidden window, as start-up makes it.
  shell.reset();
  ShellConfig config;
  config.app = AppInfo{"Halcyra", "1.0.3", "org.halcyra.Halcyra"};
  config.paths = AppPaths::under(dir().path());
  config.assets = pages().table();
  WindowDescription settings;
  settings.label = "settings";
  settings.route = "/settings";
  settings.visible = false;
  settings.centred = true;
  settings.inner_size = {1100, 780};
  config.declared_windows = {settings};
  // Declared before the shell that uses it, so it is destroyed after it.
  TaskRuntime tasks{1};
  auto made = Shell::create(std::move(config), tasks);
  ASSERT_TRUE(made.has_value()) << made.error();
  Shell& started = **made;
  // The set-up steps run before any page: no window, no web context (whose start is most of the
  // start-up time) yet.
  bool web_side_started_early = true;
  // Both flags start at the value that fails, so a step or posted task that never ran cannot pass
  // unnoticed.
  bool found_hidden_settings = false;
  auto code = started.run([&](Shell& s) -> std::expected<void, std::string> {
    web_side_started_early = s.window("settings") != nullptr || s.impl().web_context != nullptr;
    // Work posted from another thread runs once the loop turns, and may end it.
    std::thread([&s, &found_hidden_settings] {
      (void)s.post([&s, &found_hidden_settings] {
        // By the time posted work runs, the declared windows exist. Finding settings hidden here
        // shows that creation follows the set-up steps and comes before this turn of the loop.
        Window* declared = s.window("settings");
        found_hidden_settings = declared != nullptr && !declared->is_visible();
        // Ends the loop, and run gives the 3 back as its code. The locals captured by reference
        // are still alive, since run has not returned yet.
        s.exit(3);
      });
    }).detach();
    return {};
  });
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 3);
  EXPECT_FALSE(web_side_started_early);
  EXPECT_TRUE(found_hidden_settings);
  // The loop has ended: main-thread work is refused from now on.
  std::expected<int, std::string> late;
  // Nothing turns the loop any more, so the call has to come back with a refusal. If it waited
  // instead, the join would hang the test.
  std::thread([&] {
    late = run_on_main_thread_with_result(started, []() -> std::expected<int, std::string> { return 1; });
  }).join();
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "Failed to dispatch to main thread: the event loop is no longer running");

  ShellConfig bare;
  bare.paths = AppPaths::under(dir().path());
  auto failing = Shell::create(std::move(bare), tasks);
  ASSERT_TRUE(failing.has_value());
  // A step that fails ends run with its own text unchanged, without a prefix, unlike the
  // exceptions in the next test.
  auto failed = (*failing)->run([](Shell&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Failed to initialize settings manager: disk full"));
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Failed to initialize settings manager: disk full");
}

// A start that an exception cuts short ends like one whose step failed, with the exception's text, and
// never leaves a loop idling with no tray and no timer behind.
TEST_F(WindowsDisplayTest, AnExceptionOutOfTheSetUpStepsEndsTheStart) {
  shell.reset();
  TaskRuntime tasks{1};
  // The step throws, and error is the whole text that run must give back for it.
  struct Case {
    const char* name;
    std::function<void()> step;
    std::string error;
  };
  // The int has no what() to quote, so its case gets a fixed text, while bad_alloc's own text
  // follows the prefix.
  const Case cases[] = {
      {"memory ran out", [] { throw std::bad_alloc(); }, "Start-up ended by an exception: std::bad_alloc"},
      {"not a standard exception", [] { throw 42; }, "Start-up ended by an exception of an unknown type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellConfig config;
    config.paths = AppPaths::under(dir().path());
    WindowDescription settings;
    settings.label = "settings";
    settings.route = "/settings";
    settings.visible = false;
    // Declared only so that the last check means something: after a start cut short, this window
    // must not have been made.
    config.declared_windows = {settings};
    auto made = Shell::create(std::move(config), tasks);
    ASSERT_TRUE(made.has_value()) << made.error();
    auto ended = (*made)->run([&](Shell&) -> std::expected<void, std::string> {
      c.step();
      return {};
    });
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), c.error);
    EXPECT_EQ((*made)->window("settings"), nullptr);
  }
}

// A session's end that comes while the set-up steps still run is heard as soon as they return.
TEST_F(WindowsDisplayTest, ASignalDuringTheSetUpStepsIsNotLost) {
  shell.reset();
  TaskRuntime tasks{1};
  ShellConfig config;
  config.paths = AppPaths::under(dir().path());
  auto made = Shell::create(std::move(config), tasks);
  ASSERT_TRUE(made.has_value()) << made.error();
  Shell& started = **made;
  std::vector<int> heard;
  // Added before run, so it is in place when the signal comes. Its exit(0) is the only thing here
  // that ends the loop; with the signal lost, run would not return.
  started.add_quit_signal_handler([&](int signal) {
    heard.push_back(signal);
    started.exit(0);
  });
  auto ended = started.run([&](Shell&) -> std::expected<void, std::string> {
    // raise returns only after the signal has been delivered to this thread, so it surely arrives
    // before the loop starts to turn.
    EXPECT_EQ(::raise(SIGTERM), 0);
    return {};
  });
  ASSERT_TRUE(ended.has_value()) << ended.error();
  EXPECT_EQ(*ended, 0);
  // Heard exactly once: neither dropped nor repeated when the loop takes over.
  EXPECT_EQ(heard, std::vector<int>{SIGTERM});
}

}  // namespace
}  // namespace halcyra::testing_shell

namespace halcyra::testing_shell {
namespace {

class AutomationDisplayTest : public ShellDisplayTest {
 protected:
  // The setting belongs to the config because it has to reach both the web context and the views
  // made from it.
  void configure(ShellConfig& config) override { config.automation_allowed = true; }
};

// A WebDriver session sees only web views made for automation; such views must still show our pages
// before any session has started.
TEST_F(AutomationDisplayTest, ViewsAreMadeForAutomationAndStillLoadPages) {
  Window* window = open("settings", "/settings");
  ASSERT_NE(window, nullptr);
  // Both ends are checked, as a session needs a context that allows automation as well as a view
  // made for it.
  EXPECT_TRUE(webkit_web_view_is_controlled_by_automation(window->impl().view));
  EXPECT_TRUE(webkit_web_context_is_automation_allowed(shell->impl().web_context));
}

}  // namespace
}  // namespace halcyra::testing_shell
