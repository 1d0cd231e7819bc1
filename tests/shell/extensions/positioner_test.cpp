#include "shell/extensions/positioner.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace halcyra {
namespace {

// A secondary screen to the right of the primary one, so that every place must add the screen's corner.
const MonitorInfo kRightScreen{"right", {2560, 1440}, {1920, 0}, 2.0};
const PhysicalSize kPanel{240, 260};

TEST(PositionerTest, NamedPlacesAreFlushWithTheScreensEdges) {
  struct Case {
    WindowPlace place;
    PhysicalPosition corner;
  };
  const Case cases[] = {
      {WindowPlace::TopLeft, {1920, 0}},       {WindowPlace::TopRight, {4240, 0}},
      {WindowPlace::BottomLeft, {1920, 1180}}, {WindowPlace::BottomRight, {4240, 1180}},
      {WindowPlace::TopCenter, {3080, 0}},     {WindowPlace::BottomCenter, {3080, 1180}},
      {WindowPlace::LeftCenter, {1920, 590}},  {WindowPlace::RightCenter, {4240, 590}},
      {WindowPlace::Center, {3080, 590}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::enum_name(c.place));
    EXPECT_EQ(place_window(c.place, kPanel, kRightScreen, std::nullopt), c.corner);
  }
}

TEST(PositionerTest, TrayPlacesHangAboveOrBelowTheIconOnceItIsKnown) {
  const TrayIconRect tray{{4000, 0}, {32, 24}};
  struct Case {
    WindowPlace place;
    PhysicalPosition corner;
  };
  const Case cases[] = {
      {WindowPlace::TrayLeft, {4000, -260}},   {WindowPlace::TrayBottomLeft, {4000, 24}},
      {WindowPlace::TrayRight, {3792, -260}},  {WindowPlace::TrayBottomRight, {3792, 24}},
      {WindowPlace::TrayCenter, {3896, -260}}, {WindowPlace::TrayBottomCenter, {3896, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::enum_name(c.place));
    EXPECT_EQ(place_window(c.place, kPanel, kRightScreen, tray), c.corner);
  }
  auto unknown = place_window(WindowPlace::TrayBottomCenter, kPanel, kRightScreen, std::nullopt);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "The tray icon's position is not known");
}

TEST(PositionerTest, ConstrainingKeepsTheWindowOnItsScreen) {
  // Above a tray icon at the top edge the panel would leave the screen; constrained it stays inside.
  EXPECT_EQ(constrain_to_monitor({4000, -260}, kPanel, kRightScreen), (PhysicalPosition{4000, 0}));
  EXPECT_EQ(constrain_to_monitor({4400, 1300}, kPanel, kRightScreen), (PhysicalPosition{4240, 1180}));
  EXPECT_EQ(constrain_to_monitor({3000, 500}, kPanel, kRightScreen), (PhysicalPosition{3000, 500}));
  // A window larger than the screen keeps its top-left corner on it.
  EXPECT_EQ(constrain_to_monitor({1000, -50}, {3000, 2000}, kRightScreen), (PhysicalPosition{1920, 0}));
}

TEST(PositionerTest, AWindowIsOnTheScreenThatHoldsItsCentre) {
  const MonitorInfo primary{"primary", {1920, 1080}, {0, 0}, 1.0};
  const std::vector<MonitorInfo> screens{primary, kRightScreen};
  EXPECT_EQ(monitor_of_window(screens, {1800, 100}, kPanel), kRightScreen) << "centre at x=1920";
  EXPECT_EQ(monitor_of_window(screens, {1700, 100}, kPanel), primary);
  // Centre below the primary screen, which the window still overlaps.
  EXPECT_EQ(monitor_of_window(screens, {100, 1000}, kPanel), primary);
  // Off every screen: the primary one.
  EXPECT_EQ(monitor_of_window(screens, {-5000, -5000}, kPanel), primary);
  EXPECT_EQ(monitor_of_window({}, {0, 0}, kPanel), std::nullopt);
}

TEST(PositionerTest, PlacesAreReadByTheirNames) {
  EXPECT_EQ(json::from_value<WindowPlace>("BottomRight"), WindowPlace::BottomRight);
  EXPECT_EQ(json::from_value<WindowPlace>("TrayBottomCenter"), WindowPlace::TrayBottomCenter);
  EXPECT_FALSE(json::from_value<WindowPlace>("bottom-right").has_value());
}

}  // namespace
}  // namespace halcyra
