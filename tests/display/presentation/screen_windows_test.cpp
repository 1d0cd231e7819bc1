// The EWMH window list on the test display: windows of another process are described, our own are named
// with our process, unmapped ones are left out.

#include "platform/screen_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>

#include "presentation/fullscreen_check.h"

namespace halcyra {
namespace {

// A top-level window made on a connection of the test's own, standing in for another program's.
class OtherProgramWindow {
 public:
  OtherProgramWindow(std::uint16_t width, std::uint16_t height, std::uint32_t pid, const char* wm_class) {
    m_connection = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(wm_class) + 1 + std::strlen(wm_class) + 1),
                        (std::string(wm_class) + '\0' + wm_class + '\0').c_str());
    xcb_flush(m_connection);
  }
  ~OtherProgramWindow() { xcb_disconnect(m_connection); }

  void map() {
    xcb_map_window(m_connection, m_window);
    // A round trip, so that the server has mapped it before the test asks.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply->atom;
    free(reply);
    return value;
  }

  xcb_connection_t* m_connection;
  xcb_window_t m_window;
};

TEST(EwmhScreenWindowsTest, AnotherProgramsFullScreenWindowIsSeenOnceItIsMapped) {
  auto reader = platform::create_ewmh_screen_windows();
  ASSERT_TRUE(reader.has_value()) << reader.error();
  OtherProgramWindow player(1920, 1080, 4711, "player");
  OtherProgramWindow ours(1920, 1080, static_cast<std::uint32_t>(::getpid()), "halcyra");
  ours.map();

  // Other tests of this binary may have left windows of this process on the display: only the two
  // windows made here are looked at.
  auto named = [&](std::string_view name) {
    std::vector<platform::ScreenWindow> found;
    auto listed = (*reader)->on_screen_windows();
    EXPECT_TRUE(listed.has_value()) << listed.error();
    for (const auto& window : listed.value_or(std::vector<platform::ScreenWindow>{})) {
      if (window.owner_name == name) {
        found.push_back(window);
      }
    }
    return found;
  };
  const auto own_pid = static_cast<std::int32_t>(::getpid());

  // Ours is listed with our process and never counts; the unmapped one is not on screen.
  ASSERT_EQ(named("halcyra").size(), 1u);
  EXPECT_EQ(named("halcyra")[0].owner_pid, own_pid);
  EXPECT_TRUE(named("player").empty());
  EXPECT_FALSE(is_any_app_fullscreen(reader->get(), own_pid, PhysicalSize{1920, 1080}));

  player.map();
  EXPECT_EQ(named("player"),
            (std::vector<platform::ScreenWindow>{{4711, 0, platform::WindowBounds{1920, 1080}, "player"}}));
  EXPECT_TRUE(is_any_app_fullscreen(reader->get(), own_pid, PhysicalSize{1920, 1080}));
  EXPECT_FALSE(is_any_app_fullscreen(reader->get(), own_pid, PhysicalSize{2560, 1440}));
}

TEST(EwmhScreenWindowsTest, ADisplayThatCannotBeOpenedIsAnError) {
  EXPECT_FALSE(platform::create_ewmh_screen_windows(":4093").has_value());
}

}  // namespace
}  // namespace halcyra
