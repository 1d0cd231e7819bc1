/*
 * Checks that version texts survive a parse and print unchanged, that malformed texts are refused,
 * and that parsed versions sort by semantic-versioning precedence.
 */
#include "core/semver.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

TEST(SemVerTest, ParsesAndPrintsBack) {
  for (std::string_view text : {"1.0.3", "0.0.0", "1.2.3-alpha.1+build.5", "10.20.30-rc-1", "1.0.0+001"}) {
    auto version = SemVer::parse(text);
    ASSERT_TRUE(version) << text << ": " << version.error();
    EXPECT_EQ(version->to_string(), text);
  }
}

TEST(SemVerTest, RefusesMalformedTexts) {
  for (std::string_view text : {"", "1", "1.0", "1.0.3.4", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "a.b.c",
                                "1.0.0-al$pha", " 1.0.0", "1..0"}) {
    EXPECT_FALSE(SemVer::parse(text)) << text;
  }
}

TEST(SemVerTest, OrdersByPrecedence) {
  // Each entry must sort just below the next one, so a new entry has to go in at its exact place;
  // beta.2 before beta.11 shows that numeric identifiers compare as numbers, not as text.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.3",
                           "1.0.4",       "1.1.0",         "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto lower = *SemVer::parse(ordered[i]);
    auto higher = *SemVer::parse(ordered[i + 1]);
    EXPECT_LT(lower, higher) << ordered[i] << " < " << ordered[i + 1];
  }
  EXPECT_EQ(*SemVer::parse("1.0.3"), *SemVer::parse("1.0.3"));
  // Build metadata has no say in precedence, so +a and +b rank equal.
  EXPECT_EQ(SemVer::parse("1.0.0+a")->compare_precedence(*SemVer::parse("1.0.0+b")),
            std::strong_ordering::equal);
}

}  // namespace
}  // namespace halcyra
