/*
 * Conversions between raw screen geometry and the values handed on are checked with plain data and
 * no toolkit: saturating number casts, the list in logical pixels, and its JSON form.
 */
#include "presentation/screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace halcyra {
namespace {

TEST(ScreensTest, CoordinatesAreTruncatedTowardZeroAndHeldWithinTheirType) {
  struct Case {
    double value;
    std::uint32_t size;
    std::int32_t coordinate;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Casting a double outside the target range is undefined in C++, so the limits have to be
  // applied before the cast. A negative size becomes 0 while the coordinate keeps its sign, and
  // NaN gives 0 for both. The lowest coordinate is written as a subtraction because 2147483648
  // does not fit an int.
  const Case cases[] = {
      {982.5, 982, 982},
      {1512.0, 1512, 1512},
      {-0.9, 0, 0},
      {-1280.7, 0, -1280},
      {nan, 0, 0},
      {4294967295.0, 4294967295U, 2147483647},
      {4294967296.5, 4294967295U, 2147483647},
      {-2147483648.0, 0, -2147483647 - 1},
      {-3e9, 0, -2147483647 - 1},
      {infinity, 4294967295U, 2147483647},
      {-infinity, 0, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(saturating_size(c.value), c.size);
    EXPECT_EQ(saturating_coordinate(c.value), c.coordinate);
  }
}

TEST(ScreensTest, TheWindowPlacingListIsInLogicalPixelsAndNamedByPlace) {
  const std::vector<MonitorInfo> shell_list{
      {"eDP-1", {3024, 1965}, {0, 0}, 2.0},
      {"", {1920, 1080}, {-1920, -200}, 1.0},
      {"right", {2560, 1440}, {3024, 0}, 1.0},
  };

  const auto screens = logical_monitor_list(shell_list);

  ASSERT_EQ(screens.size(), 3u);
  // Divided by the scale of 2: 3024 becomes 1512, and 1965 becomes 982.5, truncated to 982.
  EXPECT_EQ(screens[0], (MonitorInfo{"Display 1", {1512, 982}, {0, 0}, 2.0}));
  // A screen to the left and above the primary one keeps its negative offsets.
  EXPECT_EQ(screens[1], (MonitorInfo{"Display 2", {1920, 1080}, {-1920, -200}, 1.0}));
  // Each screen is divided by its own scale, so this x stays 3024 although the first screen is now
  // only 1512 wide.
  EXPECT_EQ(screens[2], (MonitorInfo{"Display 3", {2560, 1440}, {3024, 0}, 1.0}));
  // Names follow the place: the screen that remains after the first is unplugged is "Display 1".
  EXPECT_EQ(logical_monitor_list({shell_list[2]}).at(0).name, "Display 1");
  EXPECT_TRUE(logical_monitor_list({}).empty());
}

TEST(ScreensTest, GetMonitorsAnswersSizesAndPositionsAsPairs) {
  EXPECT_EQ(monitors_json({}), "[]");
  // The JSON step does no scaling: the size stays 1920 by 1080 at a scale of 1.5.
  EXPECT_EQ(monitors_json({{"Unknown", {1920, 1080}, {-1920, 0}, 1.5}}),
            R"([{"name":"Unknown","size":[1920,1080],"position":[-1920,0],"scaleFactor":1.5}])");
}

}  // namespace
}  // namespace halcyra
