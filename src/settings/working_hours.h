#pragma once

// The working-hours part of the settings: when the break timer is meant to run. One switch, a choice
// between one time range on chosen weekdays (simple) and one optional range per weekday (advanced), and
// the data of both choices, which stay in the record whatever the mode so that switching back brings the
// other choice back unchanged.
//
// Times of day are kept as the texts the user gave ("09:00", also "9:5" or "+09:+05"), exactly as
// received. Reading a settings value only checks the JSON form; the texts are checked by
// TimeRange::validate when new settings are submitted with working hours on. Code that compares times
// uses parse_time_of_day(), which reads a text by the same rules into minutes since midnight.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/declare.h"

namespace halcyra {

// Monday first: the index is what the working-hours test matches today's weekday against.
enum class DayOfWeek : std::uint8_t { Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };

enum class WorkingHoursMode : std::uint8_t { Simple, Advanced };

// How a log record shows the mode: "Simple", "Advanced".
std::string_view debug_name(WorkingHoursMode mode);

struct TimeRange {
  std::string start;  // "HH:MM" on a 24-hour clock, as received
  std::string end;    // may lie before or at `start`; what that means is the working-hours test's business

  // Checks `start`, then `end`, by the rules of check_time_of_day(); the first failure's message is the
  // error. The two times are not compared with each other.
  [[nodiscard]] std::expected<void, std::string> validate() const;

  bool operator==(const TimeRange&) const = default;
  static const json::RecordSchema<TimeRange>& json_schema();
};

struct SimpleWorkingHours {
  TimeRange time_range;                // JSON "timeRange"
  std::vector<DayOfWeek> active_days;  // JSON "activeDays": in the order received, repetitions kept

  bool operator==(const SimpleWorkingHours&) const = default;
  static const json::RecordSchema<SimpleWorkingHours>& json_schema();
};

// One optional range per weekday; an absent day has no working time.
struct AdvancedWorkingHours {
  std::optional<TimeRange> monday;
  std::optional<TimeRange> tuesday;
  std::optional<TimeRange> wednesday;
  std::optional<TimeRange> thursday;
  std::optional<TimeRange> friday;
  std::optional<TimeRange> saturday;
  std::optional<TimeRange> sunday;

  const std::optional<TimeRange>& day(DayOfWeek day) const;

  bool operator==(const AdvancedWorkingHours&) const = default;
  static const json::RecordSchema<AdvancedWorkingHours>& json_schema();
};

struct WorkingHoursConfig {
  bool enabled = false;
  WorkingHoursMode mode = WorkingHoursMode::Simple;
  SimpleWorkingHours simple;
  AdvancedWorkingHours advanced;

  bool operator==(const WorkingHoursConfig&) const = default;
  static const json::RecordSchema<WorkingHoursConfig>& json_schema();
};

// Off, simple mode, 09:00-18:00 Monday to Friday in both choices, no weekend in the advanced one.
WorkingHoursConfig default_working_hours();

// Checks one time text and answers minutes since midnight (0 to 1439), or one of the messages
// "Invalid time format: {text}", "Invalid hours", "Invalid minutes", "Hours must be 0-23, minutes 0-59".
// Each part is an optional "+" and ASCII digits (leading zeros allowed) of at most 4294967295; both parts
// are read before their ranges are tested.
[[nodiscard]] std::expected<int, std::string> check_time_of_day(std::string_view text);

// The same rules without the message: minutes since midnight, or none for a text that fails the check.
std::optional<int> parse_time_of_day(std::string_view text);

}  // namespace halcyra

template <>
struct halcyra::json::EnumTraits<halcyra::DayOfWeek> {
  static constexpr std::string_view type_name = "DayOfWeek";
  static constexpr std::array<std::string_view, 7> names{"monday", "tuesday",  "wednesday", "thursday",
                                                         "friday", "saturday", "sunday"};
};

template <>
struct halcyra::json::EnumTraits<halcyra::WorkingHoursMode> {
  static constexpr std::string_view type_name = "WorkingHoursMode";
  static constexpr std::array<std::string_view, 2> names{"simple", "advanced"};
};
