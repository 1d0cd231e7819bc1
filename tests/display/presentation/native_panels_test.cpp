// The native panels on a real X display, once with a compositing manager and once without: each appears
// where and as large as it should (read back from the X server), none takes the focus from the window
// that has it, the click-through ones let a click reach the window below, the toast's buttons act when
// clicked, and their rounded edges and letters show no dark fringe over a white window.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// A square picture in one colour, as the application icon of the panels under test.
std::vector<std::uint8_t> solid_icon_png() {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
  gdk_pixbuf_fill(picture, 0x2050A0FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  std::vector<std::uint8_t> png;
  if (gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "png", nullptr, nullptr)) {
    png.assign(buffer, buffer + size);
    g_free(buffer);
  }
  g_object_unref(picture);
  return png;
}

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// What the screen shows in a rectangle, read back from the root window, so with a compositor it is what
// the compositor painted.
class ScreenPixels {
 public:
  explicit ScreenPixels(PanelRect area)
      : m_x(static_cast<int>(area.x)),
        m_y(static_cast<int>(area.y)),
        m_pixbuf(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), m_x, m_y,
                                            static_cast<int>(area.width), static_cast<int>(area.height))) {}
  ~ScreenPixels() {
    if (m_pixbuf != nullptr) {
      g_object_unref(m_pixbuf);
    }
  }
  ScreenPixels(const ScreenPixels&) = delete;
  ScreenPixels& operator=(const ScreenPixels&) = delete;

  bool read() const { return m_pixbuf != nullptr; }
  // At screen coordinates inside the area.
  Rgb at(int x, int y) const {
    const guchar* pixel = gdk_pixbuf_read_pixels(m_pixbuf) + (y - m_y) * gdk_pixbuf_get_rowstride(m_pixbuf) +
                          (x - m_x) * gdk_pixbuf_get_n_channels(m_pixbuf);
    return Rgb{pixel[0], pixel[1], pixel[2]};
  }

 private:
  int m_x;
  int m_y;
  GdkPixbuf* m_pixbuf;
};

Rgb screen_pixel(int x, int y) {
  const ScreenPixels pixels(PanelRect{static_cast<double>(x), static_cast<double>(y), 1, 1});
  return pixels.read() ? pixels.at(x, y) : Rgb{-1, -1, -1};
}

void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What the X server says about the viewable window with this exact title.
std::optional<PanelRect> x_geometry(const std::string& title) {
  const std::string ids = command_output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
  if (ids.empty()) {
    return std::nullopt;
  }
  const std::string info = command_output("xwininfo -id " + ids.substr(0, ids.find('\n')));
  auto number = [&](const std::string& key) {
    const auto at = info.find(key);
    return at == std::string::npos ? -1.0 : std::stod(info.substr(at + key.size()));
  };
  return PanelRect{number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                   number("Height:")};
}

std::string focused_window_name() {
  std::string name = command_output("xdotool getwindowfocus getwindowname 2>/dev/null");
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
    if (GetParam() == Compositing::On) {
      start_compositor();
    } else {
      stop_compositor();
    }
    if (HasFatalFailure()) {
      return;
    }
    // An icon in one colour, which a test can tell from everything else a panel draws.
    auto toolkit = platform::create_gtk_panel_toolkit(solid_icon_png());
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
    // White, the background on which a dark fringe shows most.
    gtk_widget_set_app_paintable(m_holder, TRUE);
    g_signal_connect(m_holder, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_set_source_rgb(cr, 1, 1, 1);
                       cairo_paint(cr);
                       return TRUE;
                     }),
                     nullptr);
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

  // Starts or stops xcompmgr and waits until GTK has heard of it.
  void start_compositor() {
    auto compositor = ChildProcess::spawn({"xcompmgr"});
    ASSERT_TRUE(compositor) << compositor.error();
    m_compositor.emplace(std::move(*compositor));
    ASSERT_TRUE(pump_until([] { return gdk_screen_is_composited(gdk_screen_get_default()); }))
        << "xcompmgr did not start";
  }
  void stop_compositor() {
    m_compositor.reset();
    ASSERT_TRUE(pump_until([] { return !gdk_screen_is_composited(gdk_screen_get_default()); }));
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
  // With a compositor the toast's window reaches 16 past its card on every side, for its shadow.
  const PanelRect toast =
      GetParam() == Compositing::On ? PanelRect{1528, 0, 392, 172} : PanelRect{1544, 16, 360, 140};
  const std::pair<const char*, PanelRect> expected[] = {{"Halcyra pre-break toast", toast},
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
  EXPECT_TRUE(pump_until(
      [&] { return command_output("xdotool search --name '^Halcyra posture$' 2>/dev/null").empty(); }));
}

// Every pixel of the square is at least as light, channel by channel, as `floor`: the lightest blend of
// the panel's edge colours with white that a clean edge can give. A pixel blended with black is darker.
void expect_no_dark_fringe(const ScreenPixels& pixels, const char* what, int left, int top, int size,
                           Rgb floor) {
  int dark = 0;
  std::string first;
  for (int y = top; y < top + size; ++y) {
    for (int x = left; x < left + size; ++x) {
      const Rgb seen = pixels.at(x, y);
      if (seen.r < floor.r || seen.g < floor.g || seen.b < floor.b) {
        if (dark++ == 0) {
          first = fmt::format("({}, {}) is {},{},{}", x, y, seen.r, seen.g, seen.b);
        }
      }
    }
  }
  EXPECT_EQ(dark, 0) << what << ": " << dark << " pixels darker than " << floor.r << "," << floor.g << ","
                     << floor.b << ", the first at " << first;
}

// The four corner squares of a panel's frame, each as large as its corner radius and a little more.
void expect_clean_corners(const ScreenPixels& pixels, const char* what, PanelRect frame, int size,
                          Rgb top_floor, Rgb bottom_floor) {
  const int left = static_cast<int>(frame.x);
  const int top = static_cast<int>(frame.y);
  const int right = left + static_cast<int>(frame.width) - size;
  const int bottom = top + static_cast<int>(frame.height) - size;
  expect_no_dark_fringe(pixels, fmt::format("{}, top left", what).c_str(), left, top, size, top_floor);
  expect_no_dark_fringe(pixels, fmt::format("{}, top right", what).c_str(), right, top, size, top_floor);
  expect_no_dark_fringe(pixels, fmt::format("{}, bottom left", what).c_str(), left, bottom, size,
                        bottom_floor);
  expect_no_dark_fringe(pixels, fmt::format("{}, bottom right", what).c_str(), right, bottom, size,
                        bottom_floor);
}

bool is_colour(Rgb seen, Rgb wanted) {
  return std::abs(seen.r - wanted.r) <= 2 && std::abs(seen.g - wanted.g) <= 2 &&
         std::abs(seen.b - wanted.b) <= 2;
}

TEST_P(NativePanelsDisplayTest, EdgesOverAWhiteWindowShowNoDarkFringe) {
  surfaces->toast().set_app_handle(handle);
  surfaces->toast().show(toast_content());
  surfaces->light_break().set_app_handle(handle);
  TimerState timer;
  timer.state = BreakState::ShortBreak;
  timer.remaining_seconds = 150;
  timer.total_seconds = 300;
  // In a corner, clear of the posture word in the middle of the screen.
  ASSERT_TRUE(
      surfaces->light_break().show(*handle, LightBreakPosition::BottomLeft, timer, handle->settings, false));
  surfaces->posture().show_on_all_screens(10000);
  ASSERT_EQ(surfaces->posture().windows().size(), 1U);

  // Each panel is on screen once a colour only it draws shows: the toast's orange strip, the panel's
  // orange button, the posture window's icon.
  const Rgb orange{238, 119, 17};
  const PanelRect toast{1544, 16, 360, 140};
  platform::PanelWindow* panel = surfaces->light_break().window();
  ASSERT_NE(panel, nullptr);
  const PanelRect light = panel->frame();
  const PanelRect take = panel->views().window_frame(surfaces->light_break().views()->take_break_button);
  platform::PanelWindow* posture = surfaces->posture().windows().front();
  PanelRect icon;
  PanelRect label;
  for (platform::ViewId id = 1; id < posture->views().size(); ++id) {
    const platform::ViewKind kind = posture->views()[id].kind;
    (kind == platform::ViewKind::AppIcon ? icon : label) = posture->views().window_frame(id);
  }
  ASSERT_TRUE(pump_until([&] {
    return is_colour(screen_pixel(1544 + 180, 16 + 137), orange) &&
           is_colour(
               screen_pixel(static_cast<int>(light.x + take.x + 10), static_cast<int>(light.y + take.y + 3)),
               orange) &&
           is_colour(screen_pixel(static_cast<int>(icon.x + icon.width / 2),
                                  static_cast<int>(icon.y + icon.height / 2)),
                     Rgb{0x20, 0x50, 0xA0});
  })) << "the panels were not drawn";
  // A compositor shows a frame only after the windows have drawn it.
  pump_for(200ms);

  const ScreenPixels pixels(PanelRect{0, 0, 1920, 1080});
  ASSERT_TRUE(pixels.read());
  // The toast: a white card whose lower edge is its orange strip, with its shadow around it (lightest
  // above) or, without a compositor, a line of black at 16% along its edge.
  if (GetParam() == Compositing::On) {
    expect_clean_corners(pixels, "toast", toast, 18, Rgb{234, 234, 234}, Rgb{200, 115, 13});
  } else {
    expect_clean_corners(pixels, "toast", toast, 18, Rgb{211, 211, 211}, Rgb{197, 96, 11});
  }
  // The light-break panel: a white card with a light grey border.
  expect_clean_corners(pixels, "light-break panel", light, 14, Rgb{227, 229, 233}, Rgb{227, 229, 233});
  // The posture word, white: over white nothing of it may show. Its frame is 300 by 60.
  for (int x = 0; x < static_cast<int>(label.width); x += static_cast<int>(label.height)) {
    expect_no_dark_fringe(pixels, "posture word", static_cast<int>(label.x) + x, static_cast<int>(label.y),
                          static_cast<int>(label.height), Rgb{253, 253, 253});
  }
}

// The toast's card in the look the screen's compositing allows: a soft shadow (darkest below, where the
// shadow is moved to, gone 16 from the card) or a light line along its edge. Either way the card stays
// where it was and the window takes no click outside the card.
void expect_toast_edge(Compositing compositing) {
  const int left = 1544;
  const int middle = 16 + 70;
  const int bottom = 16 + 140;
  if (compositing == Compositing::On) {
    const Rgb beside = screen_pixel(left - 1, middle);
    EXPECT_TRUE(beside.r >= 200 && beside.r <= 240 && beside.r == beside.g && beside.g == beside.b)
        << "the shadow beside the card is " << beside.r << "," << beside.g << "," << beside.b;
    const Rgb below = screen_pixel(left + 180, bottom + 1);
    EXPECT_TRUE(below.r < beside.r && below.r >= 180) << "the shadow below the card is " << below.r;
    EXPECT_TRUE(is_colour(screen_pixel(left - 16, middle), Rgb{255, 255, 255})) << "the shadow ends";
  } else {
    const Rgb edge = screen_pixel(left, middle);
    EXPECT_TRUE(is_colour(edge, Rgb{214, 214, 214}))
        << "the card's edge is " << edge.r << "," << edge.g << "," << edge.b;
    EXPECT_TRUE(is_colour(screen_pixel(left - 1, middle), Rgb{255, 255, 255}));
    // Where a shadow would be, the window below shows, not the black of a transparent window that no
    // compositor blends.
    EXPECT_TRUE(is_colour(screen_pixel(left - 8, middle), Rgb{255, 255, 255}));
    EXPECT_TRUE(is_colour(screen_pixel(left + 180, bottom + 8), Rgb{255, 255, 255}));
  }
  EXPECT_TRUE(is_colour(screen_pixel(left + 2, middle), Rgb{255, 255, 255})) << "the card is where it was";
}

TEST_P(NativePanelsDisplayTest, TheToastsEdgeShowsOverAWhiteWindow) {
  surfaces->toast().set_app_handle(handle);
  surfaces->toast().show(toast_content());
  const Rgb orange{238, 119, 17};
  ASSERT_TRUE(pump_until([&] { return is_colour(screen_pixel(1544 + 180, 16 + 137), orange); }));
  pump_for(200ms);
  expect_toast_edge(GetParam());

  // A click on the shadow, or just outside the card, reaches the window below.
  run("xdotool mousemove 1540 86 click 1");
  EXPECT_TRUE(pump_until([&] { return m_holder_clicks == 1; })) << "the toast's window took the click";
  EXPECT_EQ(surfaces->toast().life(), PrebreakToastSurface::Life::Shown);
}

TEST_P(NativePanelsDisplayTest, TheToastFollowsACompositorThatComesOrGoesWhileItIsShown) {
  surfaces->toast().set_app_handle(handle);
  surfaces->toast().show(toast_content());
  const Rgb orange{238, 119, 17};
  ASSERT_TRUE(pump_until([&] { return is_colour(screen_pixel(1544 + 180, 16 + 137), orange); }));

  const Compositing other = GetParam() == Compositing::On ? Compositing::Off : Compositing::On;
  for (const Compositing now : {other, GetParam()}) {
    SCOPED_TRACE(now == Compositing::On ? "compositor started" : "compositor stopped");
    if (now == Compositing::On) {
      ASSERT_NO_FATAL_FAILURE(start_compositor());
    } else {
      ASSERT_NO_FATAL_FAILURE(stop_compositor());
    }
    const PanelRect window =
        now == Compositing::On ? PanelRect{1528, 0, 392, 172} : PanelRect{1544, 16, 360, 140};
    EXPECT_TRUE(pump_until([&] { return x_geometry("Halcyra pre-break toast") == window; }));
    ASSERT_TRUE(pump_until([&] { return is_colour(screen_pixel(1544 + 180, 16 + 137), orange); }));
    pump_for(200ms);
    expect_toast_edge(now);
  }
  EXPECT_EQ(focused_window_name(), m_holder_title);
}

INSTANTIATE_TEST_SUITE_P(Compositor, NativePanelsDisplayTest,
                         ::testing::Values(Compositing::On, Compositing::Off),
                         [](const ::testing::TestParamInfo<Compositing>& param_info) {
                           return param_info.param == Compositing::On ? std::string("WithCompositor")
                                                                      : std::string("WithoutCompositor");
                         });

}  // namespace
}  // namespace halcyra::testing
