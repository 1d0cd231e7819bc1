/*
 * Checks how a layout text becomes a list of screens, which screen holds a point, how a window
 * size is bounded by the screens and how a screen is written as JSON. Screen literals give name,
 * size, position and scale in that order. The size is in physical pixels, and the bounding test
 * shows it being divided by the scale before screens are compared.
 */
#include "shell/geometry.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace halcyra {
namespace {

TEST(MonitorLayoutTest, ReadsScreensWithOffsetsScalesAndNames) {
  // An entry is WIDTHxHEIGHT plus two signed offsets, then an optional @scale and :name. An offset
  // may follow a plus or be the minus itself: +1920-200 gives 1920, -200 and +-1280+0 gives -1280,
  // 0. Spaces around the semicolons are dropped.
  auto layout = parse_monitor_layout("1920x1080+0+0; 2560x1440+1920-200@2:right ;1280x1024+-1280+0");
  ASSERT_TRUE(layout.has_value()) << layout.error();
  ASSERT_EQ(layout->size(), 3u);
  EXPECT_EQ((*layout)[0], (MonitorInfo{"", {1920, 1080}, {0, 0}, 1.0}));
  EXPECT_EQ((*layout)[1], (MonitorInfo{"right", {2560, 1440}, {1920, -200}, 2.0}));
  EXPECT_EQ((*layout)[2], (MonitorInfo{"", {1280, 1024}, {-1280, 0}, 1.0}));
}

TEST(MonitorLayoutTest, RefusesMalformedLayouts) {
  // A list without entries is an error too, as are a zero width, a zero scale and text left over
  // after a complete entry.
  for (const char* text : {"", " ; ", "1920x1080", "1920x1080+0", "0x1080+0+0", "1920x1080+0+0@0",
                           "1920x1080+0+0@", "1920*1080+0+0", "1920x1080+0+0 extra", "wide"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_monitor_layout(text).has_value());
  }
}

TEST(MonitorLayoutTest, APointBelongsToTheScreenThatHoldsIt) {
  const std::vector<MonitorInfo> screens{{"left", {1920, 1080}, {0, 0}, 1.0},
                                         {"right", {1280, 1024}, {1920, 0}, 1.0}};
  EXPECT_EQ(monitor_at(screens, 0, 0)->name, "left");
  // Right and bottom edges are exclusive: 1919.5 is still left of the edge at 1920, which already
  // belongs to the next screen.
  EXPECT_EQ(monitor_at(screens, 1919.5, 1079)->name, "left");
  EXPECT_EQ(monitor_at(screens, 1920, 0)->name, "right");
  EXPECT_FALSE(monitor_at(screens, 1920, 1024).has_value()) << "below the shorter right screen";
  EXPECT_FALSE(monitor_at(screens, -1, 10).has_value());
}

TEST(MonitorLayoutTest, AWindowSizeIsBoundByTheLargestScreen) {
  // The 4K screen at scale 2 is 1920x1080 logical pixels; the 2560x1440 one is larger.
  const std::vector<MonitorInfo> screens{{"4k", {3840, 2160}, {0, 0}, 2.0},
                                         {"wide", {2560, 1440}, {1920, 0}, 1.0},
                                         {"tall", {1080, 1920}, {4480, 0}, 1.0}};
  struct Case {
    LogicalSize wanted;
    LogicalSize given;
  };
  // Both limits come from one screen, 2560x1440, so the tall screen's 1920 does not raise the
  // height limit. Each side is cut on its own: 100 stays while 1e300 becomes 1440.
  const Case cases[] = {
      {{320, 48}, {320, 48}},
      {{2560, 1440}, {2560, 1440}},
      {{32000, 32000}, {2560, 1440}},
      {{100, 1e300}, {100, 1440}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wanted.width << "x" << c.wanted.height);
    EXPECT_EQ(clamp_to_largest_screen(c.wanted, screens), c.given);
  }
  EXPECT_EQ(clamp_to_largest_screen({32000, 32000}, {}), (LogicalSize{32000, 32000}));
}

TEST(MonitorLayoutTest, ScreensCrossTheBridgeInTheirPageShape) {
  MonitorInfo screen{"DP-1", {2560, 1440}, {1920, 0}, 1.5};
  // The comparison is on text, so key order and number format count: whole values carry no decimal
  // point. The size is written undivided by the scale.
  EXPECT_EQ(
      json::to_text(screen),
      R"({"name":"DP-1","size":{"width":2560,"height":1440},"position":{"x":1920,"y":0},"scaleFactor":1.5})");
}

}  // namespace
}  // namespace halcyra
