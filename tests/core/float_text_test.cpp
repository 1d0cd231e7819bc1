/*
 * Pins the text form of floating-point numbers from two sides. A table fixes the exact strings,
 * and a sweep over random bit patterns checks that every finite float survives the trip to text
 * and back.
 */
#include "core/float_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

namespace halcyra {
namespace {

TEST(FloatTextTest, ShortestTextWithAPointOrAnExponent) {
  struct Case {
    float value;
    std::string_view text;
  };
  const Case cases[] = {
      {8.0f, "8.0"},           {7.5f, "7.5"},
      {0.1f, "0.1"},           {-2.0f, "-2.0"},
      {0.0f, "0.0"},           {1e-7f, "1e-7"},
      {1.5e20f, "1.5e20"},     {0.001f, "0.001"},
      {123456.0f, "123456.0"}, {3.4028235e38f, "3.4028235e38"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shortest_float_text(c.value), c.text);
  }
  EXPECT_EQ(shortest_double_text(25.0), "25.0");
  // 1e39 is above the float maximum of about 3.4e38, so only the double version can show it.
  EXPECT_EQ(shortest_double_text(1e39), "1e39");
  EXPECT_EQ(shortest_double_text(0.1), "0.1");
}

TEST(FloatTextTest, EveryTextReadsBackToTheSameFloat) {
  std::mt19937 random(42);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t raw = bits(random);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    // Raw bit patterns include infinities and NaNs; a NaN never equals itself, so the comparison
    // below could not hold for it.
    if (!std::isfinite(value)) {
      continue;
    }
    std::string text = shortest_float_text(value);
    float back = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ec, std::errc{}) << text;
    ASSERT_EQ(back, value) << text;
  }
}

}  // namespace
}  // namespace halcyra
