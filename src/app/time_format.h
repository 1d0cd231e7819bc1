#pragma once

// The clock the system writes times of day with (its LC_TIME), so that the pages show every time of day
// the same way whatever language they are in: the break clock, the working hours and their fields.

#include <array>
#include <string_view>

#include "core/json/declare.h"

namespace halcyra {

enum class HourCycle { H23, H12 };

struct TimeFormat {
  HourCycle hour_cycle = HourCycle::H23;

  bool operator==(const TimeFormat&) const = default;
  static const json::RecordSchema<TimeFormat>& json_schema();
};

// The clock of a strftime time format such as LC_TIME's T_FMT: 12-hour when its first hour conversion is
// %I, %l or %r (with or without an E or O modifier, flags or a width), 24-hour when it is %H, %k, %T or
// %R, and 24-hour when it has none.
HourCycle hour_cycle_of_time_format(std::string_view format);

// The clock of LC_TIME as the C library reads it from the environment (LC_ALL, then LC_TIME, then LANG):
// 24-hour for the POSIX locale, and for a locale that is not installed, which the C library then
// replaces with the POSIX one.
TimeFormat system_time_format();

namespace json {
template <>
struct EnumTraits<HourCycle> {
  static constexpr std::string_view type_name = "HourCycle";
  static constexpr std::array<std::string_view, 2> names{"h23", "h12"};
};
}  // namespace json

}  // namespace halcyra
