/*
 * Checks whether a local time falls within the configured working hours, for one range shared by
 * chosen weekdays and for a separate range per day. Two builders start from the default
 * configuration, switch it on and fill in one of these forms; the table then pairs each result
 * with a time and the expected answer. Later tests cover the switched-off state, texts that are no
 * times, and the form that reads a clock.
 */
#include "engine/working_hours.h"

#include <gtest/gtest.h>

#include "engine_fakes.h"

namespace halcyra::testing {
namespace {

// Days count from Monday as 0, so the bare 1 in the table's rows is Tuesday.
constexpr int kMonday = 0;
constexpr int kSaturday = 5;
constexpr int kSunday = 6;

// Sets no mode, so the tests using it depend on the default configuration being in simple mode. An
// empty day list is kept as given and means that no day is active.
WorkingHoursConfig simple(std::string start, std::string end,
                          std::vector<DayOfWeek> days = {DayOfWeek::Monday, DayOfWeek::Tuesday,
                                                         DayOfWeek::Wednesday, DayOfWeek::Thursday,
                                                         DayOfWeek::Friday}) {
  WorkingHoursConfig config = default_working_hours();
  config.enabled = true;
  config.simple.time_range = TimeRange{std::move(start), std::move(end)};
  config.simple.active_days = std::move(days);
  return config;
}

// Gives three days three kinds of range: Monday's crosses midnight, Tuesday's is ordinary and
// Saturday's starts and ends at the same time. Sunday keeps its default, which the rows below
// expect to be no range.
WorkingHoursConfig advanced() {
  WorkingHoursConfig config = default_working_hours();
  config.enabled = true;
  config.mode = WorkingHoursMode::Advanced;
  config.advanced.monday = TimeRange{"22:00", "06:00"};
  config.advanced.tuesday = TimeRange{"08:00", "12:00"};
  config.advanced.saturday = TimeRange{"10:00", "10:00"};
  return config;
}

TEST(WithinWorkingHoursTest, TimeOfDayAgainstTodaysRange) {
  struct Case {
    const char* name;
    WorkingHoursConfig config;
    int hour;
    int minute;
    int day;
    bool within;
  };
  // The start belongs to the range and the end does not, so equal times make an empty range, not a
  // full day. When the start is later than the end, a time is within if it is at or after the
  // start or before the end: for 22:00 to 06:00, 23:30 passes by the first, 05:59 by the second,
  // and 21:59 by neither. Times must be compared as numbers: as text, "9:00" sorts after "18:00",
  // the range would seem to cross midnight, and 08:00 would wrongly be within.
  const Case cases[] = {
      {"start included", simple("09:00", "18:00"), 9, 0, kMonday, true},
      {"last minute", simple("09:00", "18:00"), 17, 59, kMonday, true},
      {"end excluded", simple("09:00", "18:00"), 18, 0, kMonday, false},
      {"before start", simple("09:00", "18:00"), 8, 59, kMonday, false},
      {"day not active", simple("09:00", "18:00"), 12, 0, kSaturday, false},
      {"no active days", simple("09:00", "18:00", {}), 12, 0, kMonday, false},
      {"over midnight, late", simple("22:00", "06:00"), 23, 30, kMonday, true},
      {"over midnight, early", simple("22:00", "06:00"), 5, 59, kMonday, true},
      {"over midnight, end", simple("22:00", "06:00"), 6, 0, kMonday, false},
      {"over midnight, before start", simple("22:00", "06:00"), 21, 59, kMonday, false},
      // The early-morning part belongs to the day on which it falls.
      {"over midnight into an inactive day", simple("22:00", "06:00"), 1, 0, kSaturday, false},
      {"empty range", simple("09:00", "09:00"), 9, 0, kMonday, false},
      // One-digit texts mean the same times as their two-digit forms.
      {"one-digit start", simple("9:00", "18:00"), 10, 0, kMonday, true},
      {"one-digit start, before", simple("9:00", "18:00"), 8, 0, kMonday, false},
      {"one-digit end", simple("08:00", "9:30"), 9, 0, kMonday, true},
      {"plus signs and zeros", simple("+09:+05", "0018:0000"), 9, 5, kMonday, true},
      {"advanced, over midnight", advanced(), 23, 0, kMonday, true},
      {"advanced, day without range", advanced(), 12, 0, kSunday, false},
      {"advanced, early part on a day without range", advanced(), 3, 0, kSunday, false},
      {"advanced, tuesday", advanced(), 11, 59, 1, true},
      {"advanced, tuesday end", advanced(), 12, 0, 1, false},
      {"advanced, empty range", advanced(), 10, 0, kSaturday, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_within_working_hours(c.config, local_time(c.hour, c.minute, c.day)), c.within);
  }
}

TEST(WithinWorkingHoursTest, DisabledMeansAlwaysWithin) {
  // With working hours on, this would be outside twice over: no day is active and 03:00 is before
  // the start. The switch therefore has to decide before days or times are looked at.
  WorkingHoursConfig config = simple("09:00", "10:00", {});
  config.enabled = false;
  EXPECT_TRUE(is_within_working_hours(config, local_time(3, 0, kSunday)));
  config.simple.time_range = TimeRange{"words", "more words"};
  EXPECT_TRUE(is_within_working_hours(config, local_time(3, 0, kSunday)));
}

TEST(WithinWorkingHoursTest, TextsThatAreNoTimesKeepTheirTextOrder) {
  // A settings file is never checked on loading, so this can reach the test with working hours on.
  EXPECT_TRUE(is_within_working_hours(simple("07:00", "zz"), local_time(12, 0)));
  // Digits sort before letters, so "12:00" comes before the start "aa" and is outside. In the case
  // above it lies after "07:00" and before "zz", so it is within.
  EXPECT_FALSE(is_within_working_hours(simple("aa", "zz"), local_time(12, 0)));
}

// Both dates use noon, inside the range, so only the weekday worked out from the clock's local
// date can change the answer.
TEST(WithinWorkingHoursTest, AskingTheClockUsesItsLocalTime) {
  FakeClock clock;
  clock.set_local(std::chrono::year{2026} / 3 / 7, 12, 0);  // a Saturday
  EXPECT_FALSE(is_within_working_hours(simple("09:00", "18:00"), clock));
  clock.set_local(std::chrono::year{2026} / 3 / 6, 12, 0);  // a Friday
  EXPECT_TRUE(is_within_working_hours(simple("09:00", "18:00"), clock));
}

}  // namespace
}  // namespace halcyra::testing
