/*
 * Checks the conversion between UtcTimestamp and RFC 3339 text in both directions, through tables
 * of cases and through the JSON reader. The first table is compared both as written and as parsed
 * back; the offset table then relies on format_rfc3339 to show what parse_rfc3339 made of each
 * text. Refused texts must give an empty result, while the JSON reader must answer a wrong value
 * with an exact message.
 */
#include "statistics/utc_timestamp.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace halcyra {
namespace {

using namespace std::chrono;

UtcTimestamp at(year_month_day date, hours h, minutes m, seconds s, std::uint32_t nanos = 0) {
  // The date and time add up to whole seconds; the fraction travels separately as nanoseconds.
  return {sys_days{date} + h + m + s, nanos};
}

TEST(UtcTimestampTest, WritesUtcWithOnlyTheFractionDigitsTheValueNeeds) {
  const auto date = year{2026} / March / 2;
  struct Case {
    UtcTimestamp time;
    std::string_view text;
  };
  // Fractions come in groups of three digits: none for 0, three for 500'000'000, six for
  // 123'450'000 and nine for 7, so zeros that fill a group stay.
  const Case cases[] = {
      {at(date, 9h, 0min, 0s), "2026-03-02T09:00:00Z"},
      {at(date, 9h, 0min, 0s, 500'000'000), "2026-03-02T09:00:00.500Z"},
      {at(date, 9h, 0min, 0s, 1'000), "2026-03-02T09:00:00.000001Z"},
      {at(date, 9h, 0min, 0s, 123'450'000), "2026-03-02T09:00:00.123450Z"},
      {at(date, 23h, 59min, 59s, 999'999'999), "2026-03-02T23:59:59.999999999Z"},
      {at(year{1} / January / 1, 0h, 0min, 0s, 7), "0001-01-01T00:00:00.000000007Z"},
      {at(year{9999} / December / 31, 23h, 59min, 59s), "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_rfc3339(c.time), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), c.time);
  }
  // A clock reading keeps its nanoseconds.
  const UtcTime reading = sys_days{date} + 9h + 1'500ms;
  // The 1'500 ms must split into one whole second and 500'000'000 ns.
  EXPECT_EQ(format_rfc3339(UtcTimestamp::from(reading)), "2026-03-02T09:00:01.500Z");
}

TEST(UtcTimestampTest, ReadsAnyOffsetAndConvertsToUtc) {
  struct Case {
    std::string_view text;
    std::string_view utc;
  };
  // Reaching UTC means subtracting the offset: 22:00 at -11:00 becomes 33:00, which is 09:00 on
  // the next day. Second 60 rolls over, here into the new year.
  const Case cases[] = {
      {"2026-03-02T10:30:00+01:30", "2026-03-02T09:00:00Z"},
      {"2026-03-01T22:00:00-11:00", "2026-03-02T09:00:00Z"},
      {"2026-03-02T09:00:00+00:00", "2026-03-02T09:00:00Z"},
      {"2026-03-02t09:00:00z", "2026-03-02T09:00:00Z"},
      {"2026-03-02T09:00:00.5Z", "2026-03-02T09:00:00.500Z"},
      {"2026-03-02T09:00:00.1234567891234Z", "2026-03-02T09:00:00.123456789Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},  // a leap second
      {"0000-01-01T00:30:00-00:30", "0000-01-01T01:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_rfc3339(c.text);
    // Ends the test on failure, because the result is dereferenced next.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(format_rfc3339(*parsed), c.utc);
  }
}

TEST(UtcTimestampTest, RefusesWhatIsNotAnRfc3339DateTime) {
  // The last two have valid fields, but subtracting their offsets gives a minute before year 0 and
  // 10000-01-01T00:00:59.
  for (std::string_view text : {
           "",
           "2026-03-02",
           "2026-03-02 09:00:00Z",
           "2026-03-02T09:00:00",
           "2026-03-02T09:00Z",
           "2026-3-02T09:00:00Z",
           "2026-03-02T09:00:00.Z",
           "2026-03-02T09:00:00+0100",
           "2026-03-02T09:00:00+01",
           "2026-13-02T09:00:00Z",
           "2025-02-29T09:00:00Z",
           "2026-04-31T09:00:00Z",
           "2026-03-02T24:00:00Z",
           "2026-03-02T09:60:00Z",
           "2026-03-02T09:00:61Z",
           "2026-03-02T09:00:00+24:00",
           "2026-03-02T09:00:00+01:60",
           "2026-03-02T09:00:00Zx",
           " 2026-03-02T09:00:00Z",
           "+2026-03-02T09:00:00Z",
           "12026-03-02T09:00:00Z",
           // Valid text whose UTC instant has no four-digit year to be written back with.
           "0000-01-01T00:00:00+00:01",
           "9999-12-31T23:59:59-00:01",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_rfc3339(text), std::nullopt);
  }
}

TEST(UtcTimestampTest, JsonErrorsSayWhatWasExpected) {
  auto text = json::from_text<UtcTimestamp>(R"("yesterday")");
  ASSERT_FALSE(text);
  // The column is where the value ends: 11 characters with the quotes here, 10 digits for the
  // number below.
  EXPECT_EQ(text.error(),
            "invalid value: string \"yesterday\", expected an RFC 3339 date-time at line 1 column 11");
  auto number = json::from_text<UtcTimestamp>("1700000000");
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error(),
            "invalid type: integer `1700000000`, expected an RFC 3339 date-time at line 1 column 10");
}

}  // namespace
}  // namespace halcyra
