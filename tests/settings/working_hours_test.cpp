/*
 * Tests working-hours settings at two levels. Time strings go through check_time_of_day,
 * parse_time_of_day and TimeRange::validate, while whole WorkingHoursConfig records go through the
 * json readers and writer. Reading judges the shape of the data only, so a record with a senseless
 * time string still loads, and it is validate that refuses it. Refusals come back as text in
 * std::expected and are compared word for word, so a changed message fails here.
 */
#include "settings/working_hours.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace halcyra {
namespace {

TEST(WorkingHoursTest, DefaultsAreOffSimpleNineToSixOnWeekdays) {
  // The exact text pins the order and spelling of the members too: a day without working time is
  // written as null, not left out.
  WorkingHoursConfig hours = default_working_hours();
  EXPECT_EQ(
      json::to_text(hours),
      R"({"enabled":false,"mode":"simple",)"
      R"("simple":{"timeRange":{"start":"09:00","end":"18:00"},)"
      R"("activeDays":["monday","tuesday","wednesday","thursday","friday"]},)"
      R"("advanced":{"monday":{"start":"09:00","end":"18:00"},"tuesday":{"start":"09:00","end":"18:00"},)"
      R"("wednesday":{"start":"09:00","end":"18:00"},"thursday":{"start":"09:00","end":"18:00"},)"
      R"("friday":{"start":"09:00","end":"18:00"},"saturday":null,"sunday":null}})");
  // Each range is a value of its own: changing one leaves the others alone.
  hours.advanced.monday->start = "07:00";
  EXPECT_EQ(hours.advanced.tuesday->start, "09:00");
  EXPECT_EQ(hours.simple.time_range.start, "09:00");
  EXPECT_EQ(default_working_hours().advanced.monday->start, "09:00");
}

// One input with its outcome: minutes since midnight, so 23:59 is 23 * 60 + 59 = 1439, or the
// refusal text.
struct TimeCase {
  std::string_view text;
  std::expected<int, std::string> result;
};

TEST(WorkingHoursTest, TimeOfDayCheck) {
  auto fails = [](std::string message) { return std::unexpected(std::move(message)); };
  // The messages show the order of the checks: one colon, then hours and minutes as numbers, then
  // the bounds, so 99:xx reports its minutes and not its hour. A part may have one leading plus
  // and extra zeros, but no minus or space. 4294967295 still fits an unsigned 32-bit number and
  // fails on the bounds, while 4294967296 does not fit and counts as no number.
  const TimeCase cases[] = {
      {"09:00", 540},
      {"00:00", 0},
      {"23:59", 1439},
      {"9:00", 540},
      {"9:5", 545},
      {"+09:+05", 545},
      {"0009:0000", 540},
      {"", fails("Invalid time format: ")},
      {"0900", fails("Invalid time format: 0900")},
      {"09:00:00", fails("Invalid time format: 09:00:00")},
      {"09:00:", fails("Invalid time format: 09:00:")},
      {":", fails("Invalid hours")},
      {":30", fails("Invalid hours")},
      {"09:", fails("Invalid minutes")},
      {" 09:00", fails("Invalid hours")},
      {"-0:00", fails("Invalid hours")},
      {"+:00", fails("Invalid hours")},
      {"++9:00", fails("Invalid hours")},
      {"09: 00", fails("Invalid minutes")},
      {"09:00 ", fails("Invalid minutes")},
      {"99:xx", fails("Invalid minutes")},
      {"4294967296:00", fails("Invalid hours")},
      {"4294967295:00", fails("Hours must be 0-23, minutes 0-59")},
      {"00000000004294967295:00", fails("Hours must be 0-23, minutes 0-59")},
      {"24:00", fails("Hours must be 0-23, minutes 0-59")},
      {"23:60", fails("Hours must be 0-23, minutes 0-59")},
      {"\xd9\xa1:00", fails("Invalid hours")},  // a non-ASCII digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(check_time_of_day(c.text), c.result);
    // Both functions must agree on each input, but this one drops the reason: the same minutes on
    // success, nullopt otherwise.
    EXPECT_EQ(parse_time_of_day(c.text), c.result ? std::optional<int>(*c.result) : std::nullopt);
  }
}

TEST(WorkingHoursTest, RangeValidationChecksStartThenEndAndNeverComparesThem) {
  // Both ends are faulty here, and the message is about the start's minutes, so the end's hour of
  // 25 goes unreported.
  EXPECT_EQ((TimeRange{"9:xx", "25:00"}.validate()), std::unexpected(std::string("Invalid minutes")));
  EXPECT_EQ((TimeRange{"09:00", "25:00"}.validate()),
            std::unexpected(std::string("Hours must be 0-23, minutes 0-59")));
  // This runs from minute 1080 to minute 540 and still passes, as does a range with equal ends, so
  // code that uses a validated range must expect both.
  EXPECT_TRUE((TimeRange{"18:00", "09:00"}.validate()));
  EXPECT_TRUE((TimeRange{"09:00", "09:00"}.validate()));
}

// A valid value with one part replaced; each case carries exactly one fault.
constexpr std::string_view kRange = R"({"start": "09:00", "end": "18:00"})";

// Builds the text of a config object from raw JSON pieces. They go in unchanged, so a string value
// has to bring its own quotes. An empty piece leaves its member out altogether, which is how the
// missing-field cases are made.
std::string config_with(std::string_view enabled, std::string_view mode, std::string_view simple,
                        std::string_view advanced) {
  std::string text = "{";
  auto add = [&](std::string_view key, std::string_view value) {
    if (value.empty()) {
      return;
    }
    // A size above 1 means that a member already follows the opening brace. With enabled left out,
    // mode is added at size 1 and gets no comma.
    if (text.size() > 1) {
      text += ", ";
    }
    text += "\"" + std::string(key) + "\": " + std::string(value);
  };
  add("enabled", enabled);
  add("mode", mode);
  add("simple", simple);
  add("advanced", advanced);
  return text + "}";
}

TEST(WorkingHoursTest, ReadingRefusalsNameTheRecordsAndFields) {
  const std::string simple = R"({"timeRange": )" + std::string(kRange) + R"(, "activeDays": ["monday"]})";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Where both mode and advanced are missing, the message names mode, the earlier one. Records may
  // also be written as arrays, so a short array is refused by its length and not by a field name.
  const Case cases[] = {
      {"missing enabled", config_with("", R"("simple")", simple, "{}"), "missing field `enabled`"},
      {"missing advanced", config_with("true", R"("simple")", simple, ""), "missing field `advanced`"},
      {"missing mode and advanced", config_with("true", "", simple, ""), "missing field `mode`"},
      {"enabled not a boolean", config_with(R"("yes")", R"("simple")", simple, "{}"),
       "invalid type: string \"yes\", expected a boolean"},
      {"mode capitalised", config_with("true", R"("Simple")", simple, "{}"),
       "unknown variant `Simple`, expected `simple` or `advanced`"},
      {"day capitalised",
       config_with("true", R"("simple")", R"({"timeRange": ["09:00", "18:00"], "activeDays": ["Monday"]})",
                   "{}"),
       "unknown variant `Monday`, expected one of `monday`, `tuesday`, `wednesday`, `thursday`, `friday`, "
       "`saturday`, `sunday`"},
      {"days null",
       config_with("true", R"("simple")", R"({"timeRange": ["09:00", "18:00"], "activeDays": null})", "{}"),
       "invalid type: null, expected a sequence"},
      {"simple null", config_with("true", R"("simple")", "null", "{}"),
       "invalid type: null, expected struct SimpleWorkingHours"},
      {"simple lacks its days",
       config_with("true", R"("simple")", R"({"timeRange": ["09:00", "18:00"]})", "{}"),
       "missing field `activeDays`"},
      {"range lacks its end",
       config_with("true", R"("simple")", R"({"timeRange": {"start": "09:00"}, "activeDays": []})", "{}"),
       "missing field `end`"},
      {"time not a string",
       config_with("true", R"("simple")",
                   R"({"timeRange": {"start": 900, "end": "18:00"}, "activeDays": []})", "{}"),
       "invalid type: integer `900`, expected a string"},
      {"advanced not a record", config_with("true", R"("simple")", simple, R"("none")"),
       "invalid type: string \"none\", expected struct AdvancedWorkingHours"},
      {"day not a range", config_with("true", R"("simple")", simple, R"({"monday": 5})"),
       "invalid type: integer `5`, expected struct TimeRange"},
      {"short range array",
       config_with("true", R"("simple")", R"({"timeRange": ["09:00"], "activeDays": []})", "{}"),
       "invalid length 1, expected struct TimeRange with 2 elements"},
      {"short simple array", config_with("true", R"("simple")", R"([["09:00", "18:00"]])", "{}"),
       "invalid length 1, expected struct SimpleWorkingHours with 2 elements"},
      {"six days", config_with("true", R"("simple")", simple, "[null, null, null, null, null, null]"),
       "invalid length 6, expected struct AdvancedWorkingHours with 7 elements"},
      {"short config array", R"([true, "simple", )" + simple + "]",
       "invalid length 3, expected struct WorkingHoursConfig with 4 elements"},
      {"null config", "null", "invalid type: null, expected struct WorkingHoursConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = json::from_value<WorkingHoursConfig>(nlohmann::json::parse(c.text));
    // The assertion ends the test if the value was read, because error() may be called only on a
    // std::expected that holds an error.
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), c.message);
    // The file reader gives the same message, followed by where it stopped.
    auto text = json::from_text<WorkingHoursConfig>(c.text);
    ASSERT_FALSE(text);
    // The column differs from case to case, so only the beginning of the message is compared.
    EXPECT_TRUE(text.error().starts_with(c.message + " at line 1 column ")) << text.error();
  }

  auto eight_days = json::from_value<WorkingHoursConfig>(nlohmann::json::parse(
      config_with("true", R"("simple")", simple, "[null, null, null, null, null, null, null, null]")));
  ASSERT_FALSE(eight_days);
  EXPECT_EQ(eight_days.error(), "invalid length 8, expected fewer elements in array");

  // A repeated key has to be tested on text, since nlohmann::json::parse keeps a single value per
  // key. Column 27 is the closing quote of the second enabled, so the duplicate is reported before
  // the missing mode could be.
  auto twice = json::from_text<WorkingHoursConfig>(R"({"enabled": true, "enabled": false})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate field `enabled` at line 1 column 27");
}

TEST(WorkingHoursTest, ReadingChecksTheFormOnly) {
  // Absent days, null days and days under other names all mean no working time; times, an empty day
  // list and an advanced choice without days are read as they are.
  auto hours = json::from_text<WorkingHoursConfig>(
      R"({"enabled": true, "mode": {"advanced": null}, "extra": [1, {"a": null}],)"
      R"( "simple": {"timeRange": {"start": "whenever", "end": ""}, "activeDays": []},)"
      R"( "advanced": {"monday": null, "Tuesday": {"start": "09:00", "end": "18:00"}}})");
  ASSERT_TRUE(hours) << hours.error();
  EXPECT_TRUE(hours->enabled);
  // The choice was given as an object with the name as its key and null as its value, which reads
  // the same as the plain string.
  EXPECT_EQ(hours->mode, WorkingHoursMode::Advanced);
  EXPECT_EQ(hours->simple.time_range, (TimeRange{"whenever", ""}));
  EXPECT_TRUE(hours->simple.active_days.empty());
  // The key Tuesday is skipped just like extra, so its range is dropped without an error, whereas
  // Monday in activeDays is refused.
  EXPECT_EQ(hours->advanced, AdvancedWorkingHours{});

  // In array form the position replaces the name: enabled, mode, simple, advanced, and inside
  // advanced Monday to Sunday, so index 1 is Tuesday and index 6 is Sunday. The two forms may be
  // mixed, as the last range shows.
  auto array_form = json::from_value<WorkingHoursConfig>(nlohmann::json::parse(
      R"([false, "advanced", [["08:00", "16:00"], ["friday", "monday", "friday"]],)"
      R"( [null, ["10:00", "12:00"], null, null, null, null, {"start": "1:00", "end": "2:00"}]])"));
  ASSERT_TRUE(array_form) << array_form.error();
  EXPECT_EQ(array_form->simple.active_days,
            (std::vector{DayOfWeek::Friday, DayOfWeek::Monday, DayOfWeek::Friday}));
  EXPECT_EQ(array_form->advanced.tuesday, (TimeRange{"10:00", "12:00"}));
  EXPECT_EQ(array_form->advanced.day(DayOfWeek::Sunday), (TimeRange{"1:00", "2:00"}));
  EXPECT_EQ(array_form->advanced.monday, std::nullopt);
}

TEST(WorkingHoursTest, WrittenRecordsReadBackEqual) {
  WorkingHoursConfig hours;
  hours.enabled = true;
  hours.mode = WorkingHoursMode::Advanced;
  // The start must come back as +9:5 and not as 09:05, and Friday must stay listed twice.
  hours.simple = {{"+9:5", "18:00"}, {DayOfWeek::Friday, DayOfWeek::Monday, DayOfWeek::Friday}};
  hours.advanced.wednesday = TimeRange{"22:00", "06:00"};
  // The quote inside the end time has to be escaped on writing, or it would close the string
  // early.
  hours.advanced.sunday = TimeRange{"", "x\"y"};
  for (auto style : {json::Style::Compact, json::Style::Pretty}) {
    auto text = json::to_text(hours, style);
    EXPECT_EQ(json::from_text<WorkingHoursConfig>(text), hours) << text;
    EXPECT_EQ(json::from_value<WorkingHoursConfig>(nlohmann::json::parse(text)), hours) << text;
  }
}

}  // namespace
}  // namespace halcyra
