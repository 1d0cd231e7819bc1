/*
 * Checks where the mini panel goes and how its window is described. The fallback position works in
 * logical units from the primary screen, while the overlap test works in physical pixels against a
 * list of screens. The window description is fixed apart from its route, whose controls value
 * depends on the rule passed in.
 */
#include "presentation/mini_panel.h"

#include <gtest/gtest.h>

#include <limits>

namespace halcyra {
namespace {

// The defaults give a screen at the desktop's origin with scale 1, where physical and logical
// units agree.
MonitorInfo monitor(std::uint32_t width, std::uint32_t height, std::int32_t x = 0, std::int32_t y = 0,
                    double scale = 1.0) {
  MonitorInfo info;
  info.name = "screen";
  info.size = {width, height};
  info.position = {x, y};
  info.scale_factor = scale;
  return info;
}

TEST(MiniPanelPlacementTest, FallbackKeepsAMarginInsideThePrimaryScreen) {
  struct Case {
    const char* name;
    std::optional<MonitorInfo> primary;
    LogicalPosition expected;
  };
  // The panel's 120 by 130 plus a margin of 16 come off the lower right corner, after dividing by
  // the scale: 2880 / 2 - 136 = 1304 and 1800 / 2 - 146 = 754. The screen's own offset is added,
  // as in 1920 + 1280 - 136 = 3064. A screen smaller than 136 by 146 gives 0 instead of a negative
  // position.
  const Case cases[] = {
      {"a 2880 x 1800 screen at scale 2", monitor(2880, 1800, 0, 0, 2.0), {1304, 754}},
      {"a 1920 x 1080 screen", monitor(1920, 1080), {1784, 934}},
      {"a primary screen right of the origin", monitor(1280, 1024, 1920, 0), {3064, 878}},
      {"too narrow and too low", monitor(100, 140), {0, 0}},
      {"exactly the panel and its margins", monitor(136, 146), {0, 0}},
      {"no primary screen", std::nullopt, {0, 0}},
      {"a scale that is not a number counts as 1",
       monitor(200, 300, 0, 0, std::numeric_limits<double>::quiet_NaN()),
       {64, 154}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mini_panel_fallback_position(c.primary), c.expected);
  }
}

TEST(MiniPanelPlacementTest, OverlapNeedsSharedAreaNotATouchingEdge) {
  // Side by side: the second screen spans x from 1920 to 3200 and is 56 pixels shorter than the
  // first.
  const std::vector<MonitorInfo> screens{monitor(1920, 1080), monitor(1280, 1024, 1920, 0)};
  struct Case {
    const char* name;
    PhysicalPosition position;
    bool expected;
  };
  // At x = -120 the panel's right edge is exactly 0 and shares no area; at -119 one column
  // overlaps. The far-away case would overflow if position and size were added in 32 bits.
  const Case cases[] = {
      {"inside the first", {1780, 930}, true},
      {"straddling both", {1900, 10}, true},
      {"on the second", {2000, 500}, true},
      {"touching the right edge of the second from outside", {3200, 10}, false},
      {"touching the bottom of the first from below", {10, 1080}, false},
      {"touching the left edge from outside", {-120, 10}, false},
      {"one pixel in from the left", {-119, 10}, true},
      {"far away",
       {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlaps_any_monitor(c.position, {120, 130}, screens), c.expected);
  }
  // With no screens there is nothing to overlap, so the answer is false.
  EXPECT_FALSE(overlaps_any_monitor({0, 0}, {120, 130}, {}));
}

TEST(MiniPanelWindowTest, IsASmallFramelessPanelOnTopWithoutItsButtons) {
  const WindowDescription window = mini_panel_window_description();
  EXPECT_EQ(window.label, "mini-panel");
  EXPECT_EQ(window.route, "/mini-panel?controls=0");
  EXPECT_EQ(window.title, "Halcyra");
  EXPECT_EQ(window.inner_size.width, 120);
  EXPECT_EQ(window.inner_size.height, 130);
  // The minimum equals the initial size.
  EXPECT_EQ(window.min_inner_size, (LogicalSize{120, 130}));
  EXPECT_EQ(window.background, (Rgba{0, 0, 0, 0})) << "transparent window and page backgrounds";
  EXPECT_FALSE(window.resizable);
  EXPECT_FALSE(window.decorations);
  EXPECT_TRUE(window.always_on_top);
  EXPECT_TRUE(window.visible);
  // The description sets no position, so placing the window is a separate step.
  EXPECT_FALSE(window.position.has_value());
}

TEST(MiniPanelWindowTest, ShowsItsButtonsOnlyWhereItStandsInForTheTray) {
  // This is the same route that the call without a rule gives in the test above.
  EXPECT_EQ(mini_panel_window_description(MiniPanelRule::FollowSetting).route, "/mini-panel?controls=0");
  EXPECT_EQ(mini_panel_window_description(MiniPanelRule::AlwaysShown).route, "/mini-panel?controls=0");
  EXPECT_EQ(mini_panel_window_description(MiniPanelRule::StandsInForTray).route, "/mini-panel?controls=1");
}

}  // namespace
}  // namespace halcyra
