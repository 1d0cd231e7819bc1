#include "engine/working_hours.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace halcyra {
namespace {

DayOfWeek day_of_week(std::chrono::weekday weekday) {
  // ISO numbering runs Monday (1) to Sunday (7), the same order as DayOfWeek.
  return static_cast<DayOfWeek>(weekday.iso_encoding() - 1);
}

template <typename T>
bool in_range(const T& start, const T& end, const T& now) {
  if (start <= end) {
    return start <= now && now < end;
  }
  return now >= start || now < end;
}

}  // namespace

bool is_within_working_hours(const WorkingHoursConfig& config, const LocalDateTime& now) {
  if (!config.enabled) {
    return true;
  }
  DayOfWeek today = day_of_week(now.weekday);
  const TimeRange* range = nullptr;
  if (config.mode == WorkingHoursMode::Simple) {
    const auto& days = config.simple.active_days;
    if (std::find(days.begin(), days.end(), today) == days.end()) {
      return false;
    }
    range = &config.simple.time_range;
  } else {
    const auto& day = config.advanced.day(today);
    if (!day) {
      return false;
    }
    range = &*day;
  }

  // Times are compared as minutes since midnight, so that an accepted "9:00" means the same as "09:00".
  std::optional<int> start = parse_time_of_day(range->start);
  std::optional<int> end = parse_time_of_day(range->end);
  if (start && end) {
    return in_range(*start, *end, now.minutes_since_midnight());
  }
  // A settings file is not checked when it is loaded, so a time may not be a time at all. Such texts keep
  // the plain text order they have always had.
  std::string now_text = fmt::format("{:02}:{:02}", now.hour, now.minute);
  return in_range(std::string_view(range->start), std::string_view(range->end), std::string_view(now_text));
}

bool is_within_working_hours(const WorkingHoursConfig& config, const Clock& clock) {
  return is_within_working_hours(config, clock.local_now());
}

}  // namespace halcyra
