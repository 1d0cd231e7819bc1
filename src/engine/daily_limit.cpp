/*
 * Measures the day's work against the configured limit and steers the timer and clock-out screen
 * by the result. run_daily_limit_step compares the figures, marks the day and asks the scheduler
 * to leave its work phase; handle_daily_limit_reached then shows the screen or sets the deferred
 * flag and restarts work. While that flag is set, later steps trigger again once nothing
 * suppresses the screen. The marks live in EngineState, so these functions keep nothing between
 * calls.
 */
#include "engine/daily_limit.h"

#include <limits>

#include "core/json/record.h"
#include "core/log.h"
#include "engine/break_scheduler.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"

namespace halcyra {
namespace {

AppSettings copy_settings(EngineState& state) {
  // The temporary lock lasts until the end of this statement, so the copy is complete before it is
  // released, and callers work on the settings without holding it.
  return state.settings_manager->lock()->get_settings();
}

bool already_triggered_today(EngineState& state, const std::string& today) {
  // An empty date never equals a string, so a state with no trigger yet gives false. On a new day
  // the dates differ, which re-arms the limit without clearing the flag.
  bool same_date = state.daily_limit_notified_date->with(
      [&](const std::optional<std::string>& date) { return date == today; });
  return same_date && state.daily_limit_notified->load();
}

}  // namespace

const json::RecordSchema<DailyWorkProgress>& DailyWorkProgress::json_schema() {
  // Built on the first call and shared afterwards; initialization of a local static is
  // thread-safe.
  static const json::RecordSchema<DailyWorkProgress> schema(
      "DailyWorkProgress", {
                               json::field("workedSeconds", &DailyWorkProgress::worked_seconds),
                               json::field("limitSeconds", &DailyWorkProgress::limit_seconds),
                               json::field("remainingSeconds", &DailyWorkProgress::remaining_seconds),
                               json::field("progressPercentage", &DailyWorkProgress::progress_percentage),
                               json::field("limitEnabled", &DailyWorkProgress::limit_enabled),
                               json::field("limitHours", &DailyWorkProgress::limit_hours),
                           });
  return schema;
}

std::uint64_t daily_limit_seconds(float hours) {
  const float product = hours * 3600.0f;
  // Written so that NaN also lands here: every comparison with NaN is false.
  if (!(product > 0.0f)) {
    // A zero limit counts as already reached, so 0 hours triggers with no work done. 7.5 hours
    // gives 27000.
    return 0;
  }
  // 2^64 is exactly representable as a float; anything at or above it does not fit.
  constexpr float kTwoToThe64 = 18446744073709551616.0f;
  // Converting a float that does not fit the integer type is undefined behaviour, so large
  // products, infinity included, must be caught before the cast.
  if (product >= kTwoToThe64) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(product);
}

std::uint64_t worked_seconds_today(const StatisticsManager& statistics) {
  // With no session running, only the stored total counts. The sum stops at the maximum instead of
  // wrapping to a small number that would seem under the limit.
  return saturating_add(statistics.get_today_work_summary().total_seconds,
                        statistics.get_active_session_duration().value_or(0));
}

DailyWorkProgress daily_work_progress(const AppSettings& settings, std::uint64_t worked_seconds) {
  DailyWorkProgress progress;
  progress.worked_seconds = worked_seconds;
  progress.limit_enabled = settings.daily_work_limit_enabled;
  progress.limit_hours = settings.daily_work_limit_hours;
  // Leaves the limit, remainder and percentage empty; worked time and configured hours are still
  // reported.
  if (!settings.daily_work_limit_enabled) {
    return progress;
  }
  std::uint64_t limit = daily_limit_seconds(settings.daily_work_limit_hours);
  progress.limit_seconds = limit;
  // Handled apart because the percentage below would divide by zero.
  if (limit == 0) {
    progress.remaining_seconds = 0;
    progress.progress_percentage = 100.0;
    return progress;
  }
  // Compared before subtracting, as the values are unsigned. With a limit of 28800 and 21600
  // worked, 7200 remain and the percentage is 75.
  progress.remaining_seconds = worked_seconds >= limit ? 0 : limit - worked_seconds;
  double percentage = static_cast<double>(worked_seconds) / static_cast<double>(limit) * 100.0;
  progress.progress_percentage = percentage >= 100.0 ? 100.0 : percentage;
  return progress;
}

void run_daily_limit_step(EngineState& state, EngineHost& host, const Clock& clock) {
  AppSettings settings = copy_settings(state);
  if (!settings.daily_work_limit_enabled) {
    return;
  }
  std::string today = clock.local_now().date_text();
  if (!already_triggered_today(state, today)) {
    // Without a statistics store the worked time is 0, which only reaches a limit of 0.
    std::uint64_t worked = state.statistics ? worked_seconds_today(*state.statistics) : 0;
    std::uint64_t limit = daily_limit_seconds(settings.daily_work_limit_hours);
    if (worked >= limit) {
      log::info(kEngineLogTarget, "Daily work limit reached, triggering notification",
                {{"work_today_secs", worked}, {"limit_secs", limit}});
      // The flag and date are set before the timer is told, so the next step already finds today
      // marked and does not trigger again.
      state.daily_limit_notified->exchange(true);
      state.daily_limit_notified_date->with([&](std::optional<std::string>& date) { date = today; });
      state.scheduler->trigger_daily_limit_reached();
    }
  }
  // The owed screen. When the limit was triggered just above, the timer has already left its work phase
  // and this trigger does nothing.
  if (state.daily_limit_deferred->load() && !host.is_in_meeting() && !state.no_interruptions->load()) {
    log::info(kEngineLogTarget, "Suppression ended, showing deferred daily limit notification");
    // Skips the once-a-day check, which the first trigger already used up. The deferred flag stays
    // set here; handle_daily_limit_reached clears it when it goes on to show the screen.
    state.scheduler->trigger_daily_limit_reached();
  }
}

void handle_daily_limit_reached(EngineState& state, EngineHost& host, bool in_meeting,
                                bool no_interruptions) {
  if (in_meeting || no_interruptions) {
    log::info(kEngineLogTarget, "Daily limit reached during suppression, deferring notification",
              {{"in_meeting", in_meeting}, {"no_interruptions", no_interruptions}});
    // Set before work restarts, so a step run for the new work phase already sees that a screen is
    // owed.
    state.daily_limit_deferred->exchange(true);
    state.scheduler->start_working_internal(PostureCount::Reset);
    return;
  }
  log::info(kEngineLogTarget, "Daily work limit reached, showing clock-out overlay");
  // Cleared before the screen is tried, so a failure to show it is logged but not retried through
  // the deferred path.
  state.daily_limit_deferred->exchange(false);
  AppSettings settings = copy_settings(state);
  host.play_notification_sound(settings.sound_clock_out);
  if (auto shown = host.show_break_overlay_windows(kClockOutRoute, false); !shown) {
    log::warn(kEngineLogTarget, "Failed to show clock-out overlay", {{"error", shown.error()}});
  }
}

void dismiss_daily_limit(EngineState& state, EngineHost& host) {
  log::info(kEngineLogTarget, "Dismissing daily limit notification, continuing work");
  // The marks for today are left in place, which is what keeps the limit quiet after work
  // restarts.
  state.scheduler->start_working_internal(PostureCount::Reset);
  (void)host.hide_break_overlay_windows();
  host.track_event("daily_limit_dismissed", {{"action", "continue_working"}});
}

}  // namespace halcyra
