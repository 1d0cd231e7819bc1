#pragma once

// The daily work limit: once the user has worked the configured hours on one day, the timer leaves its
// work phase for the daily-limit state and the clock-out screen covers every screen. A meeting or No
// Interruptions mode holds the screen back (the user keeps working) until neither applies. Dismissing
// the screen starts work again, and the limit stays quiet for the rest of that local day.
//
// The timer-event listener drives the first two pieces below; the commands serve the pages. Worked time
// follows the statistics store's UTC day, while the mark of the last trigger follows the local date.

#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "core/json/declare.h"
#include "engine/engine_host.h"
#include "engine/engine_state.h"

namespace halcyra {

class StatisticsManager;
struct AppSettings;

inline constexpr std::string_view kClockOutRoute = "overlay?type=clockout&theme=clockout";

struct DailyWorkProgress {
  std::uint64_t worked_seconds = 0;
  std::optional<std::uint64_t> limit_seconds;  // these three are none while the limit is off
  std::optional<std::uint64_t> remaining_seconds;
  std::optional<double> progress_percentage;
  bool limit_enabled = false;
  float limit_hours = 0.0f;

  bool operator==(const DailyWorkProgress&) const = default;
  static const json::RecordSchema<DailyWorkProgress>& json_schema();
};

// The limit in seconds: hours × 3600 multiplied in single precision, truncated toward zero. The settings
// file is not range-checked, so the product is tested before it is converted: negative or NaN gives 0, a
// product beyond the 64-bit range gives the largest value.
std::uint64_t daily_limit_seconds(float hours);

// Today's stored total (UTC day) plus the running session.
std::uint64_t worked_seconds_today(const StatisticsManager& statistics);

// The progress record for the given settings and worked time.
DailyWorkProgress daily_work_progress(const AppSettings& settings, std::uint64_t worked_seconds);

// Run by the timer-event listener after it has counted the second of a running work snapshot: triggers
// the limit once per local date when the worked time reaches it, and brings an owed clock-out screen once
// no meeting and no No Interruptions mode holds it back any more.
void run_daily_limit_step(EngineState& state, EngineHost& host, const Clock& clock);

// Run by the timer-event listener when the timer has changed into the daily-limit state, with the hold-back
// flags it read for that snapshot: shows the clock-out screen, or defers it and lets the user work on.
void handle_daily_limit_reached(EngineState& state, EngineHost& host, bool in_meeting, bool no_interruptions);

// The body of "dismiss_daily_limit": work starts again and the clock-out windows close.
void dismiss_daily_limit(EngineState& state, EngineHost& host);

}  // namespace halcyra
