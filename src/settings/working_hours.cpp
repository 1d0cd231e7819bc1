/*
 * Reads time texts such as "09:00" as minutes since midnight, builds the default working hours and
 * defines the JSON form of the record types. Time texts are read in one place, check_time_of_day,
 * which splits at the colon and gives each half to parse_part; parse_time_of_day drops its
 * message, and TimeRange::validate runs it on both ends of a range. The JSON schemas do not call
 * it, so a record can be read with a time text that fails later. The schemas are built on first
 * use and then shared.
 */
#include "settings/working_hours.h"

#include <fmt/format.h>

#include "core/json/record.h"

namespace halcyra {
namespace {

// One part of a time text: an optional single "+", then one or more ASCII digits, fitting in 32 bits.
std::optional<std::uint32_t> parse_part(std::string_view text) {
  // Only one sign is dropped, so "++5" fails at its second "+", and "-5" fails at the "-".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  // Catches an empty half, as in ":30", and a lone "+". Without this test the loop would not run
  // and both would count as 0.
  if (text.empty()) {
    return std::nullopt;
  }
  // Wider than the result on purpose: before each step the value is at most 4294967295, so ten
  // times that plus 9 still fits and the limit test sees the true number, not a wrapped one.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Leading zeros never push the value up, so any number of them is fine.
    if (value > 0xFFFF'FFFFull) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

TimeRange nine_to_six() {
  return TimeRange{"09:00", "18:00"};
}

}  // namespace

std::string_view debug_name(WorkingHoursMode mode) {
  return mode == WorkingHoursMode::Simple ? "Simple" : "Advanced";
}

std::expected<int, std::string> check_time_of_day(std::string_view text) {
  const auto colon = text.find(':');
  // Exactly one colon is required: "0900" and "09:00:00" both fail here, before either half is
  // read.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return std::unexpected(fmt::format("Invalid time format: {}", text));
  }
  const auto hours = parse_part(text.substr(0, colon));
  if (!hours) {
    return std::unexpected(std::string("Invalid hours"));
  }
  const auto minutes = parse_part(text.substr(colon + 1));
  if (!minutes) {
    return std::unexpected(std::string("Invalid minutes"));
  }
  // The parts are unsigned, so only the upper bounds need a test. "24:00" is refused; the last
  // accepted time is "23:59".
  if (*hours > 23 || *minutes > 59) {
    return std::unexpected(std::string("Hours must be 0-23, minutes 0-59"));
  }
  // The range test above keeps the result within int: 23 * 60 + 59 is 1439. "9:5" gives 9 * 60 + 5
  // = 545.
  return static_cast<int>(*hours * 60 + *minutes);
}

std::optional<int> parse_time_of_day(std::string_view text) {
  auto minutes = check_time_of_day(text);
  if (!minutes) {
    return std::nullopt;
  }
  return *minutes;
}

std::expected<void, std::string> TimeRange::validate() const {
  // The message passed on does not say which end of the range was wrong.
  if (auto checked = check_time_of_day(start); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (auto checked = check_time_of_day(end); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return {};
}

// The result refers to a member of this record, so it is valid only as long as the record is.
const std::optional<TimeRange>& AdvancedWorkingHours::day(DayOfWeek day) const {
  switch (day) {
    case DayOfWeek::Monday:
      return monday;
    case DayOfWeek::Tuesday:
      return tuesday;
    case DayOfWeek::Wednesday:
      return wednesday;
    case DayOfWeek::Thursday:
      return thursday;
    case DayOfWeek::Friday:
      return friday;
    case DayOfWeek::Saturday:
      return saturday;
    case DayOfWeek::Sunday:
      return sunday;
  }
  // Reached only by a value outside the seven enumerators, which a cast can produce; without it
  // the function would end with no result.
  return sunday;
}

WorkingHoursConfig default_working_hours() {
  WorkingHoursConfig config;
  config.enabled = false;
  config.mode = WorkingHoursMode::Simple;
  config.simple.time_range = nine_to_six();
  config.simple.active_days = {DayOfWeek::Monday, DayOfWeek::Tuesday, DayOfWeek::Wednesday,
                               DayOfWeek::Thursday, DayOfWeek::Friday};
  config.advanced.monday = nine_to_six();
  config.advanced.tuesday = nine_to_six();
  config.advanced.wednesday = nine_to_six();
  config.advanced.thursday = nine_to_six();
  config.advanced.friday = nine_to_six();
  return config;
}

const json::RecordSchema<TimeRange>& TimeRange::json_schema() {
  static const json::RecordSchema<TimeRange> schema("TimeRange", {
                                                                     json::field("start", &TimeRange::start),
                                                                     json::field("end", &TimeRange::end),
                                                                 });
  return schema;
}

const json::RecordSchema<SimpleWorkingHours>& SimpleWorkingHours::json_schema() {
  // The keys are spelled out here, so renaming a member leaves the JSON unchanged, while changing
  // a key changes what is read and written.
  static const json::RecordSchema<SimpleWorkingHours> schema(
      "SimpleWorkingHours", {
                                json::field("timeRange", &SimpleWorkingHours::time_range),
                                json::field("activeDays", &SimpleWorkingHours::active_days),
                            });
  return schema;
}

const json::RecordSchema<AdvancedWorkingHours>& AdvancedWorkingHours::json_schema() {
  // A day key may be left out of an object (no working time that day), but the array form has to list
  // all seven days.
  static const json::RecordSchema<AdvancedWorkingHours> schema(
      "AdvancedWorkingHours",
      {
          json::field("monday", &AdvancedWorkingHours::monday).required_in_array_form(),
          json::field("tuesday", &AdvancedWorkingHours::tuesday).required_in_array_form(),
          json::field("wednesday", &AdvancedWorkingHours::wednesday).required_in_array_form(),
          json::field("thursday", &AdvancedWorkingHours::thursday).required_in_array_form(),
          json::field("friday", &AdvancedWorkingHours::friday).required_in_array_form(),
          json::field("saturday", &AdvancedWorkingHours::saturday).required_in_array_form(),
          json::field("sunday", &AdvancedWorkingHours::sunday).required_in_array_form(),
      });
  return schema;
}

const json::RecordSchema<WorkingHoursConfig>& WorkingHoursConfig::json_schema() {
  static const json::RecordSchema<WorkingHoursConfig> schema(
      "WorkingHoursConfig", {
                                json::field("enabled", &WorkingHoursConfig::enabled),
                                json::field("mode", &WorkingHoursConfig::mode),
                                json::field("simple", &WorkingHoursConfig::simple),
                                json::field("advanced", &WorkingHoursConfig::advanced),
                            });
  return schema;
}

}  // namespace halcyra
