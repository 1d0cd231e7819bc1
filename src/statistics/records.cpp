/*
 * Maps the statistics records to JSON, names their enum values for the log and prunes old entries.
 * Each record type hands out one schema, and the schemas nest: the user's statistics hold breaks,
 * days and sessions, which bring their own. Pruning works on a record in memory and saves nothing,
 * so writing the result is up to the caller.
 */
#include "statistics/records.h"

#include <algorithm>
#include <limits>

#include "core/json/record.h"
#include "core/log.h"

namespace halcyra {
namespace {

// Break records are kept for 30 days to the second.
constexpr std::chrono::seconds kRetention{2'592'000};

}  // namespace

// A two-way choice: any value other than Short is named "Long", so a new enumerator needs its own
// branch here. The outcome names below work the same way.
std::string_view member_name(BreakType type) {
  return type == BreakType::Short ? "Short" : "Long";
}

std::string_view member_name(BreakOutcome outcome) {
  return outcome == BreakOutcome::Completed ? "Completed" : "Skipped";
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // Compares with the room left, because a + b could already have wrapped. With a five below the
  // maximum, b = 10 exceeds the room and gives the maximum, while b = 5 just fits and reaches it
  // exactly.
  return b > max - a ? max : a + b;
}

const json::RecordSchema<BreakRecord>& BreakRecord::json_schema() {
  // Built on the first call and shared from then on; C++ makes this initialisation thread-safe.
  // The key texts are part of the saved file's format, so renaming one affects files already
  // written.
  static const json::RecordSchema<BreakRecord> schema("BreakRecord",
                                                      {
                                                          json::field("timestamp", &BreakRecord::timestamp),
                                                          json::field("breakType", &BreakRecord::break_type),
                                                          json::field("outcome", &BreakRecord::outcome),
                                                      });
  return schema;
}

const json::RecordSchema<BreakStatistics>& BreakStatistics::json_schema() {
  static const json::RecordSchema<BreakStatistics> schema(
      "BreakStatistics", {
                             json::field("history", &BreakStatistics::history),
                             json::field("currentStreak", &BreakStatistics::current_streak),
                             json::field("longestStreak", &BreakStatistics::longest_streak),
                         });
  return schema;
}

const json::RecordSchema<WorkSession>& WorkSession::json_schema() {
  static const json::RecordSchema<WorkSession> schema(
      "WorkSession", {
                         json::field("startTime", &WorkSession::start_time),
                         json::field("endTime", &WorkSession::end_time),
                         json::field("durationSeconds", &WorkSession::duration_seconds).or_default(),
                     });
  return schema;
}

DailyWorkSummary DailyWorkSummary::empty_for(std::string date) {
  // The values are matched to the members by position, so this line depends on their order in the
  // struct.
  return {std::move(date), {}, 0};
}

const json::RecordSchema<DailyWorkSummary>& DailyWorkSummary::json_schema() {
  static const json::RecordSchema<DailyWorkSummary> schema(
      "DailyWorkSummary", {
                              json::field("date", &DailyWorkSummary::date),
                              json::field("sessions", &DailyWorkSummary::sessions),
                              json::field("totalSeconds", &DailyWorkSummary::total_seconds),
                          });
  return schema;
}

const json::RecordSchema<UserStatistics>& UserStatistics::json_schema() {
  static const json::RecordSchema<UserStatistics> schema(
      "UserStatistics", {
                            json::field("breaks", &UserStatistics::breaks),
                            json::field("dailyWork", &UserStatistics::daily_work),
                            json::field("activeSession", &UserStatistics::active_session).omit_when_none(),
                        });
  return schema;
}

// The day changes at midnight UTC, not local time: 23:30 in a zone five hours behind UTC already
// counts as the next day.
std::string UserStatistics::today_str(UtcTime now) {
  return date_text(utc_date(now));
}

void UserStatistics::cleanup_old_data(UtcTime now) {
  // With `now` at noon on the 31st, the cutoff is noon on the 1st of that month. A break at
  // 11:59:59 on the 1st goes, one at noon exactly stays, and so does the whole summary of the 1st.
  // The streak counters are not recomputed, so the longest streak may exceed the breaks still
  // listed.
  const UtcTimestamp cutoff = UtcTimestamp::from(now - kRetention);

  auto& history = breaks.history;
  const auto old_breaks =
      std::ranges::remove_if(history, [&](const BreakRecord& record) { return record.timestamp < cutoff; });
  // Counted before the erase, which invalidates the range. remove_if keeps the remaining records
  // in their order, so the history stays oldest first.
  const auto removed_breaks = static_cast<std::uint64_t>(old_breaks.size());
  history.erase(old_breaks.begin(), old_breaks.end());
  if (removed_breaks > 0) {
    log::debug(log::kLibTarget, "Cleaned up old break records", {{"removed", removed_breaks}});
  }

  // Days are compared as "%Y-%m-%d" text, whose byte order is date order. The cutoff's own day stays
  // although part of it lies before the cutoff.
  const std::string cutoff_date = date_text(cutoff.date());
  const auto old_days = std::ranges::remove_if(
      daily_work, [&](const DailyWorkSummary& summary) { return summary.date < cutoff_date; });
  const auto removed_days = static_cast<std::uint64_t>(old_days.size());
  daily_work.erase(old_days.begin(), old_days.end());
  if (removed_days > 0) {
    log::debug(log::kLibTarget, "Cleaned up old work summaries", {{"removed", removed_days}});
  }
}

}  // namespace halcyra
