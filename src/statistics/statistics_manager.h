#pragma once

// The statistics store: every completed or skipped break of the last 30 days with the streak of completed
// breaks, and the time actually worked as work sessions grouped by UTC calendar day. It owns
// "statistics.json" in the application data folder and is shared by the whole program.
//
// Every operation holds the store's one lock for its whole work, the file write of a change included, and
// calls nothing outside the store while holding it, so callers from any thread can never deadlock on it.
// Readers get copies. Only opening reports a failure; a failed write is logged, the change stays in memory
// and reaches the file with the next successful write.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/mutexed.h"
#include "statistics/records.h"

namespace halcyra {

// Thirty days of breaks and work sessions take well under a megabyte; a file larger than this is no
// statistics file, and is handled as a damaged one rather than read into memory.
inline constexpr std::size_t kStatisticsFileMaxBytes = std::size_t{64} << 20;

// What opening the store does with an existing "statistics.json" that cannot be read or parsed.
enum class DamagedFile : std::uint8_t {
  // Refuse to open, with the error text, and leave the file untouched.
  Refuse,
  // Keep the file beside the store under a new name ("statistics.damaged-<UTC time>.json"), log an error
  // naming both, and start with empty statistics. Opening fails only when the file cannot be moved aside
  // or the fresh one cannot be written.
  SetAside,
};

class StatisticsManager {
 public:
  // Creates the data folder when missing, then loads "statistics.json" from it or writes a fresh one.
  // Old data is pruned here and only here. An existing file that cannot be read or parsed is handled as
  // `damaged` says; the user's data is never deleted.
  static std::expected<std::shared_ptr<StatisticsManager>, std::string> create(
      const std::filesystem::path& data_dir, const Clock& clock = Clock::system(),
      DamagedFile damaged = DamagedFile::Refuse);

  StatisticsManager(const StatisticsManager&) = delete;
  StatisticsManager& operator=(const StatisticsManager&) = delete;

  // Appends a break record stamped now and moves the streaks: a completed break extends the current
  // streak, a skipped one ends it.
  void record_break(BreakType type, BreakOutcome outcome);

  // Opens the running work session, unless one is already there (it then goes on unchanged).
  void start_work_session();
  // Closes the running session and files it under the UTC date on which it started.
  void end_work_session();
  // Counts seconds of active work into the running session. The file is written only when the session
  // reaches a whole minute, so steady work costs one write per minute.
  void increment_active_session(std::uint64_t seconds);

  // Today's (UTC) summary, or an empty one for today when none is stored. The running session is not in
  // it: today's worked time is this total plus get_active_session_duration().
  DailyWorkSummary get_today_work_summary() const;
  // The running session's seconds; none without a running session or when it carries an end time.
  std::optional<std::uint64_t> get_active_session_duration() const;
  UserStatistics get_statistics() const;
  // The summaries dated on or after the UTC date of now minus `days` × 24 hours, in stored order.
  std::vector<DailyWorkSummary> get_work_history(std::uint32_t days) const;
  // The last min(count, stored) break records, oldest first.
  std::vector<BreakRecord> get_recent_breaks(std::uint32_t count) const;

  // Clears the break history, both streaks and every day but today; today's summary and the running
  // session stay.
  void reset_statistics();

  // Writes the whole record now. Counted seconds otherwise reach the file once a minute; the program's
  // orderly end calls this so that they are not lost.
  void save_now();

  const std::filesystem::path& path() const { return m_path; }

 private:
  StatisticsManager(std::filesystem::path path, const Clock& clock, UserStatistics stats);

  static std::expected<UserStatistics, std::string> load_from_file(const std::filesystem::path& path);
  std::expected<void, std::string> save_to_file(const UserStatistics& stats) const;
  void persist(const UserStatistics& stats) const;

  std::filesystem::path m_path;
  const Clock& m_clock;
  mutable Mutexed<UserStatistics> m_stats;
};

}  // namespace halcyra
