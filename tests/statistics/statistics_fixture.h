/*
 * Lets a test compare three views of the same statistics: the store's memory, the file on disk and
 * the log. A test may plant() a file and then open() a store over it, since the file is read on
 * opening; file_text() and file_stats() read the disk without asking the store. Stores opened in
 * one test share its folder and clock, so a second open() acts as a restart.
 */
#pragma once

// A statistics store over a fresh data folder and a fake clock, with helpers to read and plant the file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/file_io.h"
#include "core/json/json.h"
#include "core/log.h"
#include "statistics/statistics_manager.h"
#include "support/temp_dir.h"

namespace halcyra {

inline UtcTime utc(std::chrono::year_month_day date,
                   std::chrono::seconds time_of_day = std::chrono::seconds{0}) {
  return std::chrono::sys_days{date} + time_of_day;
}

class StatisticsFixture : public testing::Test {
 protected:
  std::filesystem::path file() const { return dir.path() / "statistics.json"; }

  // For tests that expect opening to succeed: a refusal is recorded as a failure and null comes
  // back. Tests of refusals call create() themselves.
  std::shared_ptr<StatisticsManager> open() {
    auto manager = StatisticsManager::create(dir.path(), clock);
    if (!manager) {
      ADD_FAILURE() << "opening failed: " << manager.error();
      return nullptr;
    }
    return *manager;
  }

  std::string file_text() const {
    auto text = read_file(file());
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
  }

  UserStatistics file_stats() const {
    auto stats = json::from_text<UserStatistics>(file_text());
    EXPECT_TRUE(stats) << stats.error();
    return stats.value_or(UserStatistics{});
  }

  void plant(std::string_view text) {
    auto written = write_file_atomically(file(), text);
    ASSERT_TRUE(written) << written.error();
  }

  void plant(const UserStatistics& stats) { plant(json::to_text(stats, json::Style::Pretty)); }

  TempDir dir;
  FakeClock clock;  // 2026-03-02 09:00:00 UTC
  log::Capture logs;
};

}  // namespace halcyra
