/*
 * Checks how a window is judged to cover the screen, and how a list of windows is searched for the
 * first one that does. The single-window rule is tried through one-entry lists with no logging
 * involved, while the search runs on a fake window source with the log captured. The log is what
 * tells "nothing found" from "could not look", since both answer false.
 */
#include "presentation/fullscreen_check.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "support/platform_fakes.h"

namespace halcyra {
namespace {

using platform::ScreenWindow;
using platform::WindowBounds;

constexpr std::int32_t kOwnPid = 4242;
constexpr PhysicalSize kScreen{1920, 1080};

// The default layer and pid describe a foreign window that may count, so a case spells out just
// the property it changes.
ScreenWindow window(double width, double height, std::int32_t layer = 0, std::int32_t pid = 17) {
  return ScreenWindow{pid, layer, WindowBounds{width, height}, std::string("Player")};
}

TEST(FullscreenCheckTest, AWindowCountsWithinTheToleranceAtLayerZeroOrAbove) {
  struct Case {
    std::string name;
    ScreenWindow window;
    bool counts;
  };
  // Width and height must each differ from the screen by less than 2, in either direction. 1918.1
  // is 1.9 short and counts; 1918 is exactly 2 short and does not. A missing pid, layer or size
  // rules the window out.
  const Case cases[] = {
      {"exact", window(1920, 1080), true},
      {"one less", window(1919, 1079), true},
      {"1.9 less", window(1918.1, 1078.1), true},
      {"two less in width", window(1918, 1080), false},
      {"two more in height", window(1920, 1082), false},
      {"a higher layer", window(1920, 1080, 25), true},
      {"the desktop's layer", window(1920, 1080, -1), false},
      {"our own window", window(1920, 1080, 0, kOwnPid), false},
      {"no owner process", ScreenWindow{std::nullopt, 0, WindowBounds{1920, 1080}, {}}, false},
      {"no layer", ScreenWindow{17, std::nullopt, WindowBounds{1920, 1080}, {}}, false},
      {"no bounds", ScreenWindow{17, 0, std::nullopt, {}}, false},
      {"bounds without width and height read as 0 by 0", window(0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ScreenWindow> list{c.window};
    EXPECT_EQ(find_fullscreen_window(list, kOwnPid, kScreen).has_value(), c.counts);
  }
}

TEST(FullscreenCheckTest, TheFirstMatchInListOrderIsTakenAndLogged) {
  FakeScreenWindows windows;
  // The owner name is only for the log: a match without one still counts.
  windows.set(std::vector<ScreenWindow>{window(800, 600), window(1920, 1080, 0, kOwnPid),
                                        ScreenWindow{99, 0, WindowBounds{1920, 1080}, std::nullopt},
                                        window(1920, 1080, 0, 100)});
  log::Capture logs;

  // The first entry is too small and the second is our own, so 99 is the first match; 100 would
  // match too but comes later.
  EXPECT_TRUE(is_any_app_fullscreen(&windows, kOwnPid, kScreen));

  const auto found = logs.find("Fullscreen check: found fullscreen window");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].field("owner")->text, "unknown");
  EXPECT_EQ(found[0].field("pid")->text, "99");
}

TEST(FullscreenCheckTest, WithoutAWindowListOrAPrimaryScreenNothingCounts) {
  FakeScreenWindows windows;
  windows.set(std::unexpected(std::string("the connection to the X display was lost")));
  log::Capture logs;

  EXPECT_FALSE(is_any_app_fullscreen(&windows, kOwnPid, kScreen));
  EXPECT_FALSE(is_any_app_fullscreen(nullptr, kOwnPid, kScreen));
  windows.set(std::vector<ScreenWindow>{window(1920, 1080)});
  // This list does hold a matching window, so the false answer comes from the missing screen size
  // alone.
  EXPECT_FALSE(is_any_app_fullscreen(&windows, kOwnPid, std::nullopt));
  // One entry for each of the three calls: the failed list, the null source and the missing
  // screen.
  EXPECT_EQ(logs.find("Fullscreen check: couldn't get window list").size(), 3u);

  windows.set(std::vector<ScreenWindow>{window(1280, 720)});
  EXPECT_FALSE(is_any_app_fullscreen(&windows, kOwnPid, kScreen));
  // A list that was read but holds no match gets its own message.
  EXPECT_EQ(logs.find("Fullscreen check: no fullscreen windows detected").size(), 1u);
}

}  // namespace
}  // namespace halcyra
