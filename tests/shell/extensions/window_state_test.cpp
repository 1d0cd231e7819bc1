/*
 * Checks the saved window records: their JSON text and its parsing, whether a saved position still
 * touches an attached screen, and how a snapshot is merged into a record under a set of flags. The
 * functions are called directly with literal values, so no window or display is needed. Record
 * literals are filled by position (width, height, x, y, prev_x, prev_y, maximized, visible,
 * decorated, fullscreen), so a change in the member order silently changes what every literal here
 * means.
 */
#include "shell/extensions/window_state.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

TEST(WindowStateFileTest, OneObjectKeyedByLabelWithTheTenFieldsOfEachRecord) {
  WindowRecords records;
  records["mini-panel"] = WindowRecord{240, 260, 1664, -20, 1664, -20, false, true, false, false};
  EXPECT_EQ(window_state_text(records),
            "{\n"
            "  \"mini-panel\": {\n"
            "    \"width\": 240,\n"
            "    \"height\": 260,\n"
            "    \"x\": 1664,\n"
            "    \"y\": -20,\n"
            "    \"prev_x\": 1664,\n"
            "    \"prev_y\": -20,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}\n");
  // The parse result is compared with a plain map, so an error result fails here as well as a
  // differing record.
  EXPECT_EQ(parse_window_state(window_state_text(records)), records);
}

TEST(WindowStateFileTest, ReadingKeepsWhatItCanUse) {
  // Another window's record is kept; missing fields take their defaults; a broken record is skipped.
  auto records = parse_window_state(R"({
    "mini-panel": {"x": 10, "y": 20},
    "settings": {"width": 1100, "height": 780, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
                 "maximized": true, "visible": true, "decorated": false, "fullscreen": false},
    "broken": {"x": "left"}
  })");
  // Stops the test on an error, because the lines below dereference the result.
  ASSERT_TRUE(records.has_value()) << records.error();
  EXPECT_EQ(records->size(), 2u);
  EXPECT_EQ(records->at("mini-panel"), (WindowRecord{0, 0, 10, 20, 0, 0, false, false, false, false}));
  EXPECT_TRUE(records->at("settings").maximized);

  // Valid JSON that is not an object, and text that is cut off, fail as a whole, whereas a bad
  // record inside a readable object costs only itself.
  EXPECT_FALSE(parse_window_state("[]").has_value());
  EXPECT_FALSE(parse_window_state("{\"mini-panel\":").has_value());
  // A damaged file whose label is not UTF-8 is refused as a whole: kept, that label would make every
  // later save of the file fail (the text could not be written as JSON).
  EXPECT_FALSE(parse_window_state("{\"mini-panel\":{\"x\":12},\"\x97old\":{}}").has_value());
}

TEST(WindowStateRestoreTest, ASavedPositionIsRestoredWhenACornerLiesOnAScreen) {
  // Together the screens cover x from 0 up to but not including 4480, but rows 1080 to 1439 exist
  // only from x 1920 on.
  const std::vector<MonitorInfo> screens{{"primary", {1920, 1080}, {0, 0}, 1.0},
                                         {"right", {2560, 1440}, {1920, 0}, 1.0}};
  struct Case {
    const char* what;
    WindowRecord record;
    bool restored;
  };
  // A corner is x or x + width with y or y + height. At -200, -200 the bottom-right corner is 40,
  // 60, on the primary screen; at x -240 the right corners fall on 0, which counts, and at -241 on
  // -1, which does not.
  const Case cases[] = {
      {"inside the primary screen", {240, 260, 1664, 804}, true},
      {"inside the right screen", {240, 260, 4000, 1000}, true},
      {"top-left corner at the screen's left and top edges", {240, 260, 0, 0}, true},
      {"only the bottom-right corner on a screen", {240, 260, -200, -200}, true},
      {"only the top-right corner on a screen", {240, 260, -200, 500}, true},
      {"right corners on the primary screen's left edge, which counts", {240, 260, -240, 100}, true},
      {"one pixel further left", {240, 260, -241, 100}, false},
      {"left corners on the right screen's right edge, which does not count", {240, 260, 4480, 100}, false},
      {"below the primary screen, bottom edge excluded", {240, 260, 100, 1080}, false},
      {"a screen that is no longer attached", {240, 260, -3000, 200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(saved_position_on_screen(c.record, screens), c.restored);
  }
  // Without screens no corner can lie on one, so even 0, 0 is refused.
  EXPECT_FALSE(saved_position_on_screen({240, 260, 0, 0}, {}));
}

TEST(WindowStateRecordTest, ThePositionFlagBringsTheRectangleAndNothingElse) {
  const WindowRecord before{100, 100, 5, 6, 5, 6, false, false, false, false};
  const WindowSnapshot now{{700, 300}, {240, 260}, false, true, true, false};
  // Size comes along with the position flag, and prev_x and prev_y follow because the window is
  // not maximised. Visible and decorated stay false although the snapshot has them true.
  EXPECT_EQ(updated_record(before, now, kStatePosition),
            (WindowRecord{240, 260, 700, 300, 700, 300, false, false, false, false}));
  EXPECT_EQ(updated_record(before, now, kStateVisible | kStateDecorations),
            (WindowRecord{100, 100, 5, 6, 5, 6, false, true, true, false}));
  EXPECT_EQ(updated_record(before, now, 0), before);

  // While maximised the position before maximising is kept in prev_x and prev_y.
  const WindowSnapshot maximized{{0, 0}, {1920, 1080}, true, true, true, false};
  // Position and size take the maximised rectangle, while 5, 6 survives as the place to return to.
  EXPECT_EQ(updated_record(before, maximized, kStateAll),
            (WindowRecord{1920, 1080, 0, 0, 5, 6, true, true, true, false}));
}

}  // namespace
}  // namespace halcyra
