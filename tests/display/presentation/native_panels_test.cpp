// The native panels on a real X display, once with a compositing manager and once without: each appears
// where and as large as it should (read back from the X server), none takes the focus from the window
// that has it, the click-through ones let a click reach the window below, and the toast's buttons act
// when clicked.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "context/embedded_data.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "platform/panels.h"
#include "presentation/native_surfaces.h"
#include "support/child_process.h"
#include "support/panel_fakes.h"

namespace halcyra::testing {
namespace {

using namespace std::chrono_literals;
using platform::PanelRect;

// Turns the main loop until `check` holds or the limit passes.
template <typename Check>
bool pump_until(Check check, std::chrono::milliseconds limit = 3000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (check()) {
      return true;
    }
    g_usleep(5000);
  }
  return check();
}

void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

std::string output_of(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
      output += buffer;
    }
    pclose(pipe);
  }
  return output;
}

void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What the X server says about the viewable window with this exact title.
std::optional<PanelRect> x_geometry(const std::string& title) {
  const std::string ids = output_of("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
  if (ids.empty()) {
    return std::nullopt;
  }
  const std::string info = output_of("xwininfo -id " + ids.substr(0, ids.find('\n')));
  auto number = [&](const std::string& key) {
    const auto at = info.find(key);
    return at == std::string::npos ? -1.0 : std::stod(info.substr(at + key.size()));
  };
  return PanelRect{number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                   number("Height:")};
}

std::string focused_window_name() {
  std::string name = output_of("xdotool getwindowfocus getwindowname 2>/dev/null");
  while (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  return name;
}

// The colour the screen shows at a point, as the X server has it (composited where a compositor runs).
std::optional<platform::Rgba> screen_colour(int x, int y) {
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (pixel == nullptr) {
    return std::nullopt;
  }
  const guchar* data = gdk_pixbuf_get_pixels(pixel);
  const platform::Rgba colour = platform::rgb(data[0], data[1], data[2]);
  g_object_unref(pixel);
  return colour;
}

bool close_to_colour(const std::optional<platform::Rgba>& seen, platform::Rgba wanted) {
  const auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
  return seen && close(seen->r, wanted.r) && close(seen->g, wanted.g) && close(seen->b, wanted.b);
}

enum class Compositing { On, Off };

class NativePanelsDisplayTest : public ::testing::TestWithParam<Compositing> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GdkScreen* screen = gdk_screen_get_default();
    if (GetParam() == Compositing::On) {
      auto compositor = ChildProcess::spawn({"xcompmgr"});
      ASSERT_TRUE(compositor) << compositor.error();
      m_compositor.emplace(std::move(*compositor));
      ASSERT_TRUE(pump_until([&] { return gdk_screen_is_composited(screen); })) << "xcompmgr did not start";
    } else {
      ASSERT_TRUE(pump_until([&] { return !gdk_screen_is_composited(screen); }));
    }
    // The program's own icon, as the panels show it.
    auto toolkit =
        platform::create_gtk_panel_toolkit(context::AssetTable(context::embedded_asset_table_data())
                                               .get("/app-icon.png")
                                               .value_or(std::vector<std::uint8_t>{}));
    ASSERT_TRUE(toolkit) << toolkit.error();
    m_toolkit = std::move(*toolkit);
    surfaces = std::make_unique<NativeSurfaces>(*m_toolkit);

    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, m_events, &m_milestones);
    m_receiver = std::make_unique<BreakScheduler::Receiver>(std::move(created.receiver));
    handle->scheduler = created.scheduler;
    handle->settings.locale = "en-US";
    handle->fonts = std::filesystem::path("/usr/share/fonts/opentype/inter");

    // A plain window that holds the focus and sits under the panels.
    // A title of its own per test, so that no window of an earlier test can be taken for it.
    static int holders = 0;
    m_holder_title = fmt::format("Focus holder {}", ++holders);
    m_holder = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_holder), m_holder_title.c_str());
    gtk_window_set_decorated(GTK_WINDOW(m_holder), FALSE);
    gtk_window_move(GTK_WINDOW(m_holder), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(m_holder), 1920, 1080);
    gtk_widget_add_events(m_holder, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_holder, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer count) -> gboolean {
                       ++*static_cast<int*>(count);
                       return TRUE;
                     }),
                     &m_holder_clicks);
    gtk_widget_show(m_holder);
    ASSERT_TRUE(pump_until([&] { return x_geometry(m_holder_title).has_value(); }));
    run(fmt::format("xdotool search --onlyvisible --name '^{}$' windowfocus --sync", m_holder_title));
    ASSERT_EQ(focused_window_name(), m_holder_title);
  }

  void TearDown() override {
    surfaces.reset();
    m_toolkit.reset();
    if (m_holder != nullptr) {
      gtk_widget_destroy(m_holder);
    }
    pump_for(50ms);
    m_compositor.reset();
  }

  std::unique_ptr<NativeSurfaces> surfaces;
  std::shared_ptr<FakePanelHandle> handle = std::make_shared<FakePanelHandle>();
  int m_holder_clicks = 0;
  std::string m_holder_title;

 private:
  std::optional<ChildProcess> m_compositor;
  std::unique_ptr<platform::PanelToolkit> m_toolkit;
  std::shared_ptr<RecordingEvents> m_events = std::make_shared<RecordingEvents>();
  MilestoneFlags m_milestones;
  std::unique_ptr<BreakScheduler::Receiver> m_receiver;
  GtkWidget* m_holder = nullptr;
};

ToastContent toast_content(bool can_skip = true) {
  return ToastContent{25, "Short break in 00:25", "Skip", "Postpone 1 min", "Postpone 5 min", can_skip, true};
}

TEST_P(NativePanelsDisplayTest, EachSurfaceAppearsInItsPlaceWithoutTakingTheFocus) {
  surfaces->toast().set_app_handle(handle);
  surfaces->toast().show(toast_content());
  run("xdotool mousemove 400 300");
  surfaces->badge().start();
  surfaces->light_break().set_app_handle(handle);
  TimerState timer;
  timer.state = BreakState::ShortBreak;
  timer.remaining_seconds = 150;
  timer.total_seconds = 300;
  ASSERT_TRUE(
      surfaces->light_break().show(*handle, LightBreakPosition::Center, timer, handle->settings, false));

  // The server may report a window before its first placement has been applied; wait for the final one.
  const std::pair<const char*, PanelRect> expected[] = {{"Halcyra pre-break toast", {1544, 16, 360, 140}},
                                                        {"Halcyra cursor badge", {412, 268, 48, 48}},
                                                        {"Halcyra light break", {770, 375, 380, 330}}};
  for (const auto& [title, frame] : expected) {
    std::optional<PanelRect> seen;
    EXPECT_TRUE(pump_until([&] { return (seen = x_geometry(title)) == frame; }))
        << title << " is at "
        << (seen ? fmt::format("{},{} {}x{}", seen->x, seen->y, seen->width, seen->height)
                 : std::string("no place: not shown"));
  }

  surfaces->posture().show_on_all_screens(2000);
  EXPECT_TRUE(pump_until([&] { return x_geometry("Halcyra posture") == PanelRect{0, 0, 1920, 1080}; }));

  // The badge follows the pointer.
  run("xdotool mousemove 700 500");
  EXPECT_TRUE(pump_until([&] { return x_geometry("Halcyra cursor badge") == PanelRect{712, 468, 48, 48}; }));

  pump_for(100ms);
  EXPECT_EQ(focused_window_name(), m_holder_title);
}

TEST_P(NativePanelsDisplayTest, ClickThroughSurfacesLetTheClickReachTheWindowBelow) {
  run("xdotool mousemove 400 300");
  surfaces->badge().start();
  ASSERT_TRUE(pump_until([&] { return x_geometry("Halcyra cursor badge").has_value(); }));
  // Onto the badge and click, before the main loop gets to move the badge.
  run("xdotool mousemove 436 292 click 1");
  EXPECT_TRUE(pump_until([&] { return m_holder_clicks == 1; })) << "the badge took the click";

  surfaces->badge().stop();
  surfaces->posture().show_on_all_screens(5000);
  ASSERT_TRUE(pump_until([&] { return x_geometry("Halcyra posture").has_value(); }));
  // The middle of the screen, where the posture window draws its word.
  run("xdotool mousemove 960 540 click 1");
  EXPECT_TRUE(pump_until([&] { return m_holder_clicks == 2; })) << "the posture window took the click";
  EXPECT_EQ(focused_window_name(), m_holder_title);
}

TEST_P(NativePanelsDisplayTest, TheCursorBadgesRingShowsAllAroundItsIcon) {
  run("xdotool mousemove 400 300");
  surfaces->badge().start();
  ASSERT_EQ(surfaces->badge().window()->views().size(), 3U) << "the ring and the icon";
  // A full ring: its whole band in the accent colour.
  surfaces->badge().set_ring_progress(1.0);
  ASSERT_TRUE(pump_until([&] { return x_geometry("Halcyra cursor badge") == PanelRect{412, 268, 48, 48}; }));

  // Midway across the ring's band at the badge's top, right, bottom and left: the icon must leave it free.
  const platform::Rgba accent = platform::rgb(238, 119, 17);
  const std::pair<int, int> band[] = {{24, 2}, {45, 24}, {24, 45}, {2, 24}};
  for (const auto& [dx, dy] : band) {
    std::optional<platform::Rgba> seen;
    EXPECT_TRUE(pump_until([&] { return close_to_colour(seen = screen_colour(412 + dx, 268 + dy), accent); }))
        << "at " << dx << "," << dy << " the screen shows "
        << (seen ? fmt::format("({}, {}, {})", seen->r, seen->g, seen->b) : std::string("nothing"));
  }
}

TEST_P(NativePanelsDisplayTest, TheToastsButtonsPostponeAndSkipWhenClicked) {
  handle->scheduler->start_working_internal(PostureCount::Reset);
  const std::uint32_t remaining = handle->scheduler->get_state().remaining_seconds;
  surfaces->toast().set_app_handle(handle);
  surfaces->toast().show(toast_content());
  ASSERT_TRUE(pump_until([&] { return x_geometry("Halcyra pre-break toast").has_value(); }));
  pump_for(50ms);

  // The middle of "Postpone 1 min": the toast's corner plus the button's place on it.
  run("xdotool mousemove 1718 128 click 1");
  ASSERT_TRUE(pump_until([&] { return surfaces->toast().life() == PrebreakToastSurface::Life::Absent; }));
  EXPECT_EQ(handle->scheduler->get_state().remaining_seconds, remaining + 60);
  EXPECT_FALSE(x_geometry("Halcyra pre-break toast").has_value());

  surfaces->toast().show(toast_content());
  ASSERT_TRUE(pump_until([&] { return x_geometry("Halcyra pre-break toast").has_value(); }));
  pump_for(50ms);
  run("xdotool mousemove 1602 128 click 1");
  ASSERT_TRUE(pump_until([&] { return surfaces->toast().life() == PrebreakToastSurface::Life::Absent; }));
  EXPECT_EQ(handle->scheduler->get_state().remaining_seconds, remaining) << "a fresh work period";
  EXPECT_EQ(m_holder_clicks, 0) << "the toast takes its own clicks";
  EXPECT_EQ(focused_window_name(), m_holder_title);
}

TEST_P(NativePanelsDisplayTest, PostureWindowsAreDestroyedWhenTheirTimeIsUp) {
  surfaces->posture().show_on_all_screens(50);
  ASSERT_EQ(surfaces->posture().windows().size(), 1U);
  EXPECT_TRUE(pump_until([&] { return surfaces->posture().windows().empty(); }));
  EXPECT_TRUE(
      pump_until([&] { return output_of("xdotool search --name '^Halcyra posture$' 2>/dev/null").empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Compositor, NativePanelsDisplayTest,
                         ::testing::Values(Compositing::On, Compositing::Off),
                         [](const ::testing::TestParamInfo<Compositing>& param_info) {
                           return param_info.param == Compositing::On ? std::string("WithCompositor")
                                                                      : std::string("WithoutCompositor");
                         });

}  // namespace
}  // namespace halcyra::testing
