/*
 * Pins how the overlay route is put together: a theme name becomes one encoded query value, and
 * "random" is swapped for a drawn picture before it reaches the route. The random source is a
 * callable passed in, so fixed bits give a predictable draw.
 */
#include "presentation/break_routes.h"

#include <gtest/gtest.h>

#include <set>

namespace halcyra {
namespace {

TEST(BreakRoutesTest, AStoredThemeCannotChangeTheQuery) {
  EXPECT_EQ(full_break_route("forest"), "overlay?theme=forest");
  EXPECT_EQ(full_break_route("custom"), "overlay?theme=custom");
  EXPECT_EQ(full_break_route("a&preview=1#x?y"), "overlay?theme=a%26preview%3D1%23x%3Fy");
  // Encoding works on UTF-8 bytes: é is the two bytes C3 A9 and so gives two escapes.
  EXPECT_EQ(encode_query_value("dé sert/~._-"), "d%C3%A9%20sert%2F~._-");
}

TEST(BreakRoutesTest, RandomDrawsOneOfTheFourPicturesByTheTwoLowestBits) {
  struct Case {
    std::uint64_t value;
    std::string_view picture;
  };
  // 6 is binary 110, whose two lowest bits give index 2, mountains; all bits set gives index 3.
  for (const Case c : {Case{0, "forest"}, Case{1, "ocean"}, Case{6, "mountains"}, Case{~0ULL, "desert"}}) {
    SCOPED_TRACE(c.value);
    const RandomSource random = [&] { return c.value; };
    EXPECT_EQ(draw_background(random), c.picture);
    EXPECT_EQ(break_background("random", random), c.picture);
    EXPECT_EQ(preview_route("random", random), "overlay?preview=1&theme=" + std::string(c.picture));
  }
  // Only the exact lower-case name is drawn; any other theme is kept, and previews then carry none.
  const RandomSource zero = [] { return 0ULL; };
  EXPECT_EQ(break_background("Random", zero), "Random");
  EXPECT_EQ(preview_route("custom", zero), "overlay?preview=1");
  EXPECT_EQ(preview_route("forest", zero), "overlay?preview=1");

  std::set<std::string_view> seen;
  for (int i = 0; i < 200; ++i) {
    // An empty source still draws; with even draws, 200 rounds miss a picture practically never.
    seen.insert(draw_background({}));
  }
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace halcyra
