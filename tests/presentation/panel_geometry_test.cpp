/*
 * Checks the conversions between desktop coordinates, where y grows downwards from the top, and
 * bottom-up ones, where it grows upwards from the primary screen's lower edge. The toast, badge,
 * light break and posture frames are checked as well. A flipped rectangle is still named by its
 * nearest corner to the new origin, so its height enters the sum, while a point has none.
 */
#include "presentation/panel_geometry.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

using platform::PanelPoint;
using platform::PanelRect;

TEST(PanelGeometryTest, TurnsFramesBetweenTheDesktopAndTheBottomUpDesktop) {
  const PanelRect primary{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    PanelRect desktop;
    PanelRect bottom_up;
  };
  // The new y is the primary's height minus the rectangle's lower edge: 1080 - (24 + 330) = 726.
  // The screen above ends at 0 and gives 1080; the one below ends at 2160 and gives -1080.
  const Case cases[] = {
      {"the primary screen itself", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
      {"a window at the top left", {24, 24, 380, 330}, {24, 726, 380, 330}},
      {"a screen to the left", {-1280, 0, 1280, 1024}, {-1280, 56, 1280, 1024}},
      {"a screen above", {0, -1080, 1920, 1080}, {0, 1080, 1920, 1080}},
      {"a screen below", {0, 1080, 1920, 1080}, {0, -1080, 1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bottom_up_from_desktop(c.desktop, primary), c.bottom_up);
    // The way back is checked with the same pair, so the two functions must undo each other.
    EXPECT_EQ(desktop_from_bottom_up(c.bottom_up, primary), c.desktop);
  }
  // A primary screen that is not at the desktop's origin anchors both systems all the same.
  const PanelRect right_primary{1280, 56, 1920, 1080};
  EXPECT_EQ(bottom_up_from_desktop(right_primary, right_primary), (PanelRect{0, 0, 1920, 1080}));
  // The primary's origin is taken off first: x is 0 - 1280, and y is the primary's lower edge 56 +
  // 1080 = 1136 minus 1024, which is 112.
  EXPECT_EQ(bottom_up_from_desktop(PanelRect{0, 0, 1280, 1024}, right_primary),
            (PanelRect{-1280, 112, 1280, 1024}));
  // With no height to subtract, y is 1136 - 66 = 1070.
  EXPECT_EQ(bottom_up_point(PanelPoint{1290, 66}, right_primary), (PanelPoint{10, 1070}));
}

TEST(PanelGeometryTest, ViewFramesTurnOverInsideTheirParent) {
  // The toast's progress strip lies along the card's bottom edge, its buttons 14 above it.
  EXPECT_EQ(view_from_bottom_up({0, 0, 360, 6}, 140), (PanelRect{0, 134, 360, 6}));
  // Inside a parent only its height matters: 140 - 14 - 28 = 98.
  EXPECT_EQ(view_from_bottom_up({4, 14, 108, 28}, 140), (PanelRect{4, 98, 108, 28}));
  EXPECT_EQ(view_from_bottom_up({80, 78, 264, 48}, 140), (PanelRect{80, 14, 264, 48}));
  EXPECT_EQ(view_from_bottom_up({20, 68, 48, 48}, 140), (PanelRect{20, 24, 48, 48}));
}

TEST(PanelGeometryTest, TheToastSits16InFromTheTopRightCornerOfTheFirstScreen) {
  EXPECT_EQ(toast_frame({0, 0, 1440, 900}), (PanelRect{1064, 16, 360, 140}));
  EXPECT_EQ(toast_frame({0, 0, 1920, 1080}), (PanelRect{1544, 16, 360, 140}));
  // The screen's own offset is kept: 1280 + 1920 - 16 - 360 = 2824 and 56 + 16 = 72.
  EXPECT_EQ(toast_frame({1280, 56, 1920, 1080}), (PanelRect{2824, 72, 360, 140}));
}

TEST(PanelGeometryTest, TheBadgeSitsRightOfThePointerFrom16BelowTo32Above) {
  const PanelRect primary{0, 0, 1920, 1080};
  EXPECT_EQ(badge_frame({400, 300}, primary), (PanelRect{412, 268, 48, 48}));
  // On a second screen to the left the pointer's desktop position carries over.
  EXPECT_EQ(badge_frame({-600, 500}, primary), (PanelRect{-588, 468, 48, 48}));
}

TEST(PanelGeometryTest, LightBreakOriginsOnA1440By900Screen) {
  const PanelRect screen{0, 0, 1440, 900};
  struct Case {
    LightBreakPosition position;
    PanelPoint origin;  // bottom-up
    PanelRect desktop;  // top-left
  };
  // The margin is 24, so the right-hand x is 1440 - 24 - 380 = 1036 and the upper bottom-up y is
  // 900 - 24 - 330 = 546. Top and bottom swap their y between the two systems, while the centre's
  // 285 is the same in both.
  const Case cases[] = {
      {LightBreakPosition::TopLeft, {24, 546}, {24, 24, 380, 330}},
      {LightBreakPosition::TopRight, {1036, 546}, {1036, 24, 380, 330}},
      {LightBreakPosition::BottomRight, {1036, 24}, {1036, 546, 380, 330}},
      {LightBreakPosition::BottomLeft, {24, 24}, {24, 546, 380, 330}},
      {LightBreakPosition::Center, {530, 285}, {530, 285, 380, 330}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.position));
    EXPECT_EQ(light_break_origin(c.position, 330, bottom_up_from_desktop(screen, screen)), c.origin);
    EXPECT_EQ(light_break_frame(c.position, {screen}), c.desktop);
  }
  // Without a screen the origin falls back to 0, 0.
  EXPECT_EQ(light_break_origin(LightBreakPosition::TopRight, 330, std::nullopt), (PanelPoint{0, 0}));
  // Only the first screen counts, even when a second one lies to its left.
  EXPECT_EQ(light_break_frame(LightBreakPosition::TopLeft, {screen, {-1920, 0, 1920, 1080}}),
            (PanelRect{24, 24, 380, 330}));
}

TEST(PanelGeometryTest, ThePostureIconAndWordAreCentredOnTheScreen) {
  const PostureLayout layout = posture_layout(1920, 1080);
  // Horizontally (1920 - 128) / 2 = 896; vertically the icon ends 40 above the middle, so 540 - 40
  // - 128 = 372.
  EXPECT_EQ(layout.icon, (PanelRect{896, 372, 128, 128}));
  EXPECT_EQ(layout.label, (PanelRect{810, 510, 300, 60}));
  // The icon's lower edge is 40 above the middle; the label is centred on it.
  EXPECT_DOUBLE_EQ(layout.icon.y + layout.icon.height, 540 - 40);
  EXPECT_DOUBLE_EQ(layout.label.y + layout.label.height / 2, 540);
}

}  // namespace
}  // namespace halcyra
