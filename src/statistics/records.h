#pragma once

// The records of the statistics store. The file "statistics.json" and the statistics commands' replies
// use the same records with the same camelCase keys in the same order: pretty-printed in the file,
// compact in replies.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/json/declare.h"
#include "statistics/utc_timestamp.h"

namespace halcyra {

// Which break a record is about.
enum class BreakType : std::uint8_t { Short, Long };
// How the break ended.
enum class BreakOutcome : std::uint8_t { Completed, Skipped };

// Log fields name these by their member names ("Short", "Skipped"), not by their JSON texts.
std::string_view member_name(BreakType type);
std::string_view member_name(BreakOutcome outcome);

struct BreakRecord {
  UtcTimestamp timestamp;  // when the break was recorded
  BreakType break_type = BreakType::Short;
  BreakOutcome outcome = BreakOutcome::Completed;

  bool operator==(const BreakRecord&) const = default;
  static const json::RecordSchema<BreakRecord>& json_schema();
};

struct BreakStatistics {
  std::vector<BreakRecord> history;  // oldest first
  std::uint32_t current_streak = 0;  // completed breaks since the last skipped one
  std::uint32_t longest_streak = 0;  // the highest value current_streak has reached

  bool operator==(const BreakStatistics&) const = default;
  static const json::RecordSchema<BreakStatistics>& json_schema();
};

struct WorkSession {
  UtcTimestamp start_time;
  std::optional<UtcTimestamp> end_time;  // none while the session runs
  // Seconds of active work counted into the session, not the distance between start and end.
  std::uint64_t duration_seconds = 0;

  bool operator==(const WorkSession&) const = default;
  static const json::RecordSchema<WorkSession>& json_schema();
};

struct DailyWorkSummary {
  std::string date;                   // "%Y-%m-%d", the UTC date on which its sessions started
  std::vector<WorkSession> sessions;  // in the order they ended
  std::uint64_t total_seconds = 0;    // the sum of the sessions' seconds filed into this day

  // An empty summary for a date: no sessions, total 0.
  static DailyWorkSummary empty_for(std::string date);

  bool operator==(const DailyWorkSummary&) const = default;
  static const json::RecordSchema<DailyWorkSummary>& json_schema();
};

struct UserStatistics {
  BreakStatistics breaks;
  std::vector<DailyWorkSummary> daily_work;   // in the order the days were first filed
  std::optional<WorkSession> active_session;  // the running session; its key is left out when none

  // Drops break records older than 30 days before `now` and day summaries dated before that instant's
  // UTC date. The running session is never dropped.
  void cleanup_old_data(UtcTime now);

  // `now`'s UTC date as "%Y-%m-%d".
  static std::string today_str(UtcTime now);

  bool operator==(const UserStatistics&) const = default;
  static const json::RecordSchema<UserStatistics>& json_schema();
};

// Adds without wrapping: a sum that does not fit stays at the largest value.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

}  // namespace halcyra

template <>
struct halcyra::json::EnumTraits<halcyra::BreakType> {
  static constexpr std::string_view type_name = "BreakType";
  static constexpr std::array<std::string_view, 2> names{"short", "long"};
};

template <>
struct halcyra::json::EnumTraits<halcyra::BreakOutcome> {
  static constexpr std::string_view type_name = "BreakOutcome";
  static constexpr std::array<std::string_view, 2> names{"completed", "skipped"};
};
