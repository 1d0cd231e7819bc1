/*
 * Keeps the user's break and work statistics in memory behind one lock and mirrors them to a JSON
 * file. create() loads that file or starts a fresh one, then prunes old entries. After that the
 * memory is the master copy: a method that changes it takes the lock, makes the change and, still
 * holding the lock, passes the whole record on to be written. Queries return copies, so callers
 * never hold references into the locked record. Once the store is running, a failed write is
 * logged and does not undo the change.
 */
#include "statistics/statistics_manager.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <system_error>

#include "core/file_io.h"
#include "core/json/json.h"
#include "core/log.h"
#include "core/text.h"

namespace halcyra {
namespace {

constexpr std::string_view kFileName = "statistics.json";

std::uint32_t saturating_increment(std::uint32_t value) {
  // Stays at the maximum, since wrapping to 0 would look like a skipped break.
  return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

// The first summary with this date (there is at most one), const or not as the record is.
template <typename Stats>
auto* find_day(Stats& stats, std::string_view date) {
  // The pointer leads into the vector itself, so it is good only while the lock is held and until
  // daily_work grows or is cleared.
  for (auto& summary : stats.daily_work) {
    if (summary.date == date) {
      return &summary;
    }
  }
  // Both returns must have the same type for auto*, so the null is cast to a pointer to a (const)
  // summary. front() stands inside decltype and is never run, so an empty vector does no harm.
  return static_cast<decltype(&stats.daily_work.front())>(nullptr);
}

// Moves the file to "statistics.damaged-<UTC time>.json" in its folder (with "-2", "-3", ... when that
// name is taken), never over another file. Answers the new path.
std::expected<std::filesystem::path, std::string> set_aside_damaged_file(const std::filesystem::path& path,
                                                                         UtcTime now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  // The first try has no suffix, the second ends in "-2" and the last in "-100".
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string name = fmt::format("statistics.damaged-{}{}.json", stamp,
                                   attempt == 1 ? std::string() : fmt::format("-{}", attempt));
    std::filesystem::path target = path.parent_path() / name;
    // RENAME_NOREPLACE makes the check for a free name and the move one step, so a file that
    // appears in between cannot be overwritten.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    // Only a taken name is worth another try; any other error is reported at once.
    if (errno != EEXIST) {
      return std::unexpected(os_error_text(errno));
    }
  }
  return std::unexpected(os_error_text(EEXIST));
}

}  // namespace

StatisticsManager::StatisticsManager(std::filesystem::path path, const Clock& clock, UserStatistics stats)
    : m_path(std::move(path)), m_clock(clock), m_stats(std::move(stats)) {}

std::expected<std::shared_ptr<StatisticsManager>, std::string> StatisticsManager::create(
    const std::filesystem::path& data_dir, const Clock& clock, DamagedFile damaged) {
  std::error_code error;
  // A directory that already exists is not an error.
  std::filesystem::create_directories(data_dir, error);
  if (error) {
    return std::unexpected(os_error_text(error.value()));
  }
  log::debug(log::kLibTarget, "Ensured statistics directory exists", {{"dir", data_dir.string()}});

  std::filesystem::path path = data_dir / kFileName;
  if (const std::size_t removed = remove_abandoned_temporaries(path); removed > 0) {
    log::info(log::kLibTarget, "Removed unfinished statistics files of an earlier run", {{"count", removed}});
  }
  // Only a file that is really absent is replaced by a fresh one. When the query itself fails, an
  // existing file may be behind it, and the user's data must not be overwritten on a guess.
  auto exists = file_exists(path);
  if (!exists) {
    return std::unexpected(exists.error());
  }

  // Stays empty in two cases, no file or a damaged one set aside; both lead to the fresh file
  // below.
  std::optional<UserStatistics> loaded;
  if (*exists) {
    auto read = load_from_file(path);
    if (read) {
      log::info(log::kLibTarget, "Loaded statistics from disk", {{"path", path.string()}});
      loaded = std::move(*read);
    } else if (damaged == DamagedFile::Refuse) {
      // The file stays where it is, unchanged, and the caller gets the reason.
      return std::unexpected(read.error());
    } else {
      // A torn or foreign file is ordinary input: it is kept for the user under another name, and the
      // program goes on with empty statistics rather than not starting at all.
      auto kept = set_aside_damaged_file(path, clock.utc_now());
      // Going on would let the fresh file below replace the damaged one, so a failed move ends the
      // start with both errors.
      if (!kept) {
        return std::unexpected(
            fmt::format("{} (and it could not be set aside: {})", read.error(), kept.error()));
      }
      log::error(log::kLibTarget,
                 "Statistics file could not be loaded; kept it aside and started with empty statistics",
                 {{"path", path.string()}, {"kept_as", kept->string()}, {"error", read.error()}});
    }
  }

  std::shared_ptr<StatisticsManager> manager;
  if (!loaded) {
    manager.reset(new StatisticsManager(path, clock, UserStatistics{}));
    // Unlike later saves, this first one must succeed: a folder that cannot be written to shows up
    // at the start instead of as a warning later.
    if (auto saved = manager->save_to_file(UserStatistics{}); !saved) {
      return std::unexpected(saved.error());
    }
    log::info(log::kLibTarget, "Created default statistics file", {{"path", path.string()}});
  } else {
    manager.reset(new StatisticsManager(path, clock, std::move(*loaded)));
  }

  // The pruned record is not written back here; the next change writes it.
  manager->m_stats.with([&](UserStatistics& stats) { stats.cleanup_old_data(clock.utc_now()); });
  return manager;
}

std::expected<UserStatistics, std::string> StatisticsManager::load_from_file(
    const std::filesystem::path& path) {
  log::debug(log::kLibTarget, "Reading statistics file", {{"path", path.string()}});
  // The size limit keeps a huge file from being read into memory. A read error goes back as it is;
  // only a parse error gets a prefix.
  auto text = read_text_file(path, kStatisticsFileMaxBytes);
  if (!text) {
    return std::unexpected(text.error());
  }
  auto stats = json::from_text<UserStatistics>(*text);
  if (!stats) {
    return std::unexpected(fmt::format("Failed to parse statistics: {}", stats.error()));
  }
  return std::move(*stats);
}

// Takes the record as an argument and does not lock, because the methods that change it already
// hold the lock when they get here.
std::expected<void, std::string> StatisticsManager::save_to_file(const UserStatistics& stats) const {
  log::debug(log::kLibTarget, "Persisting statistics to disk", {{"path", m_path.string()}});
  // Replaced atomically: a crash or a full disk during the write leaves the previous file whole.
  return write_file_atomically(m_path, json::to_text(stats, json::Style::Pretty));
}

void StatisticsManager::persist(const UserStatistics& stats) const {
  // After a failed write the memory is ahead of the file. Each save writes the whole record, so
  // the next one that succeeds catches up.
  if (auto saved = save_to_file(stats); !saved) {
    log::warn(log::kLibTarget, "Failed to persist statistics", {{"error", saved.error()}});
  }
}

void StatisticsManager::save_now() {
  // The lock is held during the write, so the record cannot change while it is turned into text.
  auto stats = m_stats.lock();
  persist(*stats);
}

void StatisticsManager::record_break(BreakType type, BreakOutcome outcome) {
  log::info(log::kLibTarget, "Recording break",
            {{"break_type", member_name(type)}, {"outcome", member_name(outcome)}});
  auto stats = m_stats.lock();
  // The time is read under the lock, so breaks from several threads are appended in the order of
  // their times as long as the clock does not step back.
  stats->breaks.history.push_back({UtcTimestamp::from(m_clock.utc_now()), type, outcome});
  auto& breaks = stats->breaks;
  // Completed, completed, skipped, completed leaves a current streak of 1 and a longest streak of
  // 2.
  if (outcome == BreakOutcome::Skipped) {
    breaks.current_streak = 0;
  } else {
    breaks.current_streak = saturating_increment(breaks.current_streak);
    if (breaks.current_streak > breaks.longest_streak) {
      breaks.longest_streak = breaks.current_streak;
    }
  }
  persist(*stats);
}

void StatisticsManager::start_work_session() {
  auto stats = m_stats.lock();
  // A second start keeps the running session with its start time and counted seconds, and writes
  // nothing.
  if (stats->active_session) {
    log::debug(log::kLibTarget, "Work session already active, skipping start");
    return;
  }
  stats->active_session = WorkSession{UtcTimestamp::from(m_clock.utc_now()), std::nullopt, 0};
  log::info(log::kLibTarget, "Starting work session",
            {{"start_time", format_rfc3339(stats->active_session->start_time)}});
  persist(*stats);
}

void StatisticsManager::end_work_session() {
  auto stats = m_stats.lock();
  // Takes the session out and leaves none in one step. If there was none, nothing has changed and
  // nothing needs saving.
  std::optional<WorkSession> session = std::exchange(stats->active_session, std::nullopt);
  if (!session) {
    log::debug(log::kLibTarget, "No active work session to end");
    return;
  }
  session->end_time = UtcTimestamp::from(m_clock.utc_now());
  log::info(log::kLibTarget, "Ending work session", {{"duration_seconds", session->duration_seconds}});

  // A session belongs to the day on which it started, even when it ends after midnight.
  const std::string day = date_text(session->start_time.date());
  // A session from 23:50 to 00:20 UTC counts wholly towards the earlier day.
  DailyWorkSummary* summary = find_day(*stats, day);
  if (summary == nullptr) {
    stats->daily_work.push_back(DailyWorkSummary::empty_for(day));
    // Fetched after push_back, which may move the summaries to new memory.
    summary = &stats->daily_work.back();
  }
  summary->total_seconds = saturating_add(summary->total_seconds, session->duration_seconds);
  summary->sessions.push_back(std::move(*session));
  persist(*stats);
}

void StatisticsManager::increment_active_session(std::uint64_t seconds) {
  // Zero seconds change nothing; without this return, a total already on a full minute would be
  // written again.
  if (seconds == 0) {
    return;
  }
  auto stats = m_stats.lock();
  if (!stats->active_session) {
    return;
  }
  auto& duration = stats->active_session->duration_seconds;
  duration = saturating_add(duration, seconds);
  // Limits the disk writes: the file is saved only when the total lands exactly on a multiple of
  // 60. Steps of 1 second save at 60, 120 and so on; steps of 25 save first at 300. Seconds in
  // between reach the file with the next save of any kind.
  if (duration % 60 == 0) {
    persist(*stats);
  }
}

DailyWorkSummary StatisticsManager::get_today_work_summary() const {
  const std::string today = UserStatistics::today_str(m_clock.utc_now());
  auto stats = m_stats.lock();
  // Holds finished sessions only, because a session is filed when it ends. The running one is
  // reported by get_active_session_duration().
  if (const auto* summary = find_day(*stats, today)) {
    return *summary;
  }
  return DailyWorkSummary::empty_for(today);
}

std::optional<std::uint64_t> StatisticsManager::get_active_session_duration() const {
  auto stats = m_stats.lock();
  // start_work_session() sets no end time, and end_work_session() takes the session out before
  // setting one. A session with an end time here would have come from a loaded file, and it does
  // not count as running.
  if (stats->active_session && !stats->active_session->end_time) {
    return stats->active_session->duration_seconds;
  }
  return std::nullopt;
}

UserStatistics StatisticsManager::get_statistics() const {
  return *m_stats.lock();
}

std::vector<DailyWorkSummary> StatisticsManager::get_work_history(std::uint32_t days) const {
  using namespace std::chrono;
  // In whole seconds even the largest count of days (about 11.8 million years) fits comfortably; the
  // cutoff is then held at the earliest date the "%Y-%m-%d" form can name, which keeps every summary.
  const sys_seconds now = floor<seconds>(m_clock.utc_now());
  // Widened to 64 bits before multiplying: in 32 bits the product would wrap from 49,711 days on.
  const sys_seconds cutoff = std::max(now - seconds{std::int64_t{days} * 86'400}, earliest_rfc3339_second());
  // The std::chrono:: prefix is needed because the parameter `days` hides the type of that name.
  const std::string cutoff_date = date_text(year_month_day{floor<std::chrono::days>(cutoff)});

  std::vector<DailyWorkSummary> recent;
  auto stats = m_stats.lock();
  for (const auto& summary : stats->daily_work) {
    // Whole dates are compared, and the cutoff's own day is included: 0 gives today alone, 7 gives
    // today and the seven dates before it. Days without a summary are not filled in.
    if (summary.date >= cutoff_date) {
      recent.push_back(summary);
    }
  }
  return recent;
}

std::vector<BreakRecord> StatisticsManager::get_recent_breaks(std::uint32_t count) const {
  auto stats = m_stats.lock();
  const auto& history = stats->breaks.history;
  // Keeps the start from falling before the beginning: asking for 10 of 3 records returns all 3.
  // The result stays oldest first.
  const std::size_t take = std::min<std::size_t>(count, history.size());
  return {history.end() - static_cast<std::ptrdiff_t>(take), history.end()};
}

void StatisticsManager::reset_statistics() {
  const std::string today = UserStatistics::today_str(m_clock.utc_now());
  auto stats = m_stats.lock();
  std::optional<DailyWorkSummary> kept;
  if (const auto* summary = find_day(*stats, today)) {
    // A copy, because the pointer leads into daily_work, which is cleared below.
    kept = *summary;
  }
  log::info(log::kLibTarget, "Resetting statistics",
            {{"previous_breaks", static_cast<std::uint64_t>(stats->breaks.history.size())},
             {"previous_days", static_cast<std::uint64_t>(stats->daily_work.size())},
             {"previous_streak", stats->breaks.current_streak},
             {"previous_longest_streak", stats->breaks.longest_streak}});
  // Clears the breaks and both streaks. The active session is left alone, so a running session
  // goes on and is filed as usual when it ends.
  stats->breaks = BreakStatistics{};
  stats->daily_work.clear();
  if (kept) {
    stats->daily_work.push_back(std::move(*kept));
  }
  persist(*stats);
  log::info(log::kLibTarget, "Statistics reset completed");
}

}  // namespace halcyra
