#pragma once

// Whether a local time lies inside the working hours that a configuration gives for that day.

#include "core/clock.h"
#include "settings/working_hours.h"

namespace halcyra {

// True whenever working hours are off. Otherwise today's range (simple: the shared range on an active
// day; advanced: today's own range) must contain the time of day: the start is included and the end is
// not, a range whose start lies after its end runs over midnight, and a range whose start equals its end
// holds no time at all. A day without a range, or not among the active days, is outside.
bool is_within_working_hours(const WorkingHoursConfig& config, const LocalDateTime& now);

// The same for the local time now.
bool is_within_working_hours(const WorkingHoursConfig& config, const Clock& clock = Clock::system());

}  // namespace halcyra
