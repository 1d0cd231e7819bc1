// The cost of the statistics store's writes when the file holds a month of heavy use: every break is
// recorded with a write of the whole file, so that write is what the user's machine pays per break.
//
// Heavy use here means 16 working hours a day with a break every 10 minutes: 96 break records and 96
// closed work sessions a day, break records for the 30 days the store keeps and day summaries for the 31
// dates it keeps, plus a running session.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/file_io.h"
#include "core/json/json.h"
#include "core/log.h"
#include "statistics/statistics_manager.h"

namespace halcyra {
namespace {

using namespace std::chrono;

constexpr int kEventsPerDay = 96;

UtcTime bench_now() {
  return sys_days{year{2026} / March / 2} + 23h;
}

UserStatistics heavy_month() {
  UserStatistics stats;
  const sys_days today = floor<days>(bench_now());
  for (int back = 30; back >= 0; --back) {
    const sys_days day = today - days{back};
    auto summary = DailyWorkSummary::empty_for(date_text(year_month_day{day}));
    for (int i = 0; i < kEventsPerDay; ++i) {
      // Work from 06:00, ten minutes a period, with sub-second clock readings as the real clock gives them.
      const UtcTime start = day + 6h + minutes{10 * i} + nanoseconds{123'456'789 + i};
      summary.sessions.push_back({UtcTimestamp::from(start), UtcTimestamp::from(start + 9min + 31s), 571});
      summary.total_seconds += 571;
      if (back < 30) {
        stats.breaks.history.push_back({UtcTimestamp::from(start + 9min + 31s),
                                        i % 4 == 3 ? BreakType::Long : BreakType::Short,
                                        i % 7 == 0 ? BreakOutcome::Skipped : BreakOutcome::Completed});
      }
    }
    stats.daily_work.push_back(std::move(summary));
  }
  stats.breaks.current_streak = 5;
  stats.breaks.longest_streak = 40;
  stats.active_session = WorkSession{UtcTimestamp::from(bench_now() - 5min), std::nullopt, 300};
  return stats;
}

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halcyra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      m_path = pattern;
    }
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Plants the month and opens the store on it.
std::shared_ptr<StatisticsManager> open_heavy_month(const std::filesystem::path& folder, const Clock& clock) {
  if (!write_file_atomically(folder / "statistics.json", json::to_text(heavy_month(), json::Style::Pretty))) {
    return nullptr;
  }
  auto manager = StatisticsManager::create(folder, clock);
  return manager ? *manager : nullptr;
}

void quiet_logs() {
  log::set_console_enabled(false);
}

void BM_RecordBreakIntoHeavyMonth(benchmark::State& state) {
  quiet_logs();
  BenchFolder folder;
  FakeClock clock(bench_now());
  auto manager = open_heavy_month(folder.path(), clock);
  if (!manager) {
    state.SkipWithError("cannot plant the statistics file");
    return;
  }
  std::int64_t recorded = 0;
  for (auto _ : state) {
    manager->record_break(BreakType::Short, BreakOutcome::Completed);
    // Start again from the month every so often, so that the file stays the size being measured.
    if (++recorded % 64 == 0) {
      state.PauseTiming();
      manager = open_heavy_month(folder.path(), clock);
      state.ResumeTiming();
    }
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(manager->path()));
  state.counters["break_records"] = static_cast<double>(manager->get_statistics().breaks.history.size());
}
BENCHMARK(BM_RecordBreakIntoHeavyMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two halves of that write: turning the record into text, and replacing the file with it.
void BM_SerializeHeavyMonth(benchmark::State& state) {
  const UserStatistics stats = heavy_month();
  for (auto _ : state) {
    auto text = json::to_text(stats, json::Style::Pretty);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SerializeHeavyMonth)->Unit(benchmark::kMicrosecond);

void BM_ReplaceFileOfHeavyMonth(benchmark::State& state) {
  BenchFolder folder;
  const std::string text = json::to_text(heavy_month(), json::Style::Pretty);
  for (auto _ : state) {
    if (!write_file_atomically(folder.path() / "statistics.json", text)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReplaceFileOfHeavyMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The per-second path between whole minutes, which never touches the file. Counting 60 at a time from
// a duration one past a whole minute takes the same path without ever landing on a minute.
void BM_CountWorkedTimeBetweenMinutes(benchmark::State& state) {
  quiet_logs();
  BenchFolder folder;
  FakeClock clock(bench_now());
  auto manager = open_heavy_month(folder.path(), clock);
  if (!manager) {
    state.SkipWithError("cannot plant the statistics file");
    return;
  }
  manager->increment_active_session(1);  // 301
  for (auto _ : state) {
    manager->increment_active_session(60);
  }
}
BENCHMARK(BM_CountWorkedTimeBetweenMinutes);

// Opening at start-up: reading, parsing and pruning the month.
void BM_OpenHeavyMonth(benchmark::State& state) {
  quiet_logs();
  BenchFolder folder;
  FakeClock clock(bench_now());
  if (!open_heavy_month(folder.path(), clock)) {
    state.SkipWithError("cannot plant the statistics file");
    return;
  }
  for (auto _ : state) {
    auto manager = StatisticsManager::create(folder.path(), clock);
    benchmark::DoNotOptimize(manager);
  }
}
BENCHMARK(BM_OpenHeavyMonth)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halcyra
