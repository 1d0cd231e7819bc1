// What the statistics store's operations do: streaks, work sessions, the per-minute writes of the running
// session, the queries and the reset.

#include <limits>
#include <thread>

#include "statistics/records.h"
#include "statistics_fixture.h"

namespace halcyra {
namespace {

using namespace std::chrono;

constexpr auto kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Starts from a store over an empty folder. Tests that plant a file must assign a new open() to
// `manager` afterwards, because the store made here has already read its file.
class StatisticsManagerTest : public StatisticsFixture {
 protected:
  void SetUp() override { manager = open(); }
  std::shared_ptr<StatisticsManager> manager;
};

TEST_F(StatisticsManagerTest, StreaksCountCompletedBreaksSinceTheLastSkip) {
  constexpr auto C = BreakOutcome::Completed;
  constexpr auto S = BreakOutcome::Skipped;
  struct Case {
    const char* name;
    std::vector<BreakOutcome> outcomes;
    std::uint32_t current;
    std::uint32_t longest;
  };
  // For the first case the current streak runs 1, 2, 0, 1 while the longest stays at 2. In the
  // third the old longest of 1 is first equalled and then passed, which gives 2 and 2.
  const Case cases[] = {
      {"completed, completed, skipped, completed", {C, C, S, C}, 1, 2},
      {"a skip never lowers the longest streak", {C, C, C, S, S}, 0, 3},
      {"a new streak overtakes the old one", {C, S, C, C}, 2, 2},
      {"only skips", {S, S}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears history and both streaks, so the cases can share one store without adding to each
    // other.
    manager->reset_statistics();
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      // Alternate the break types: the type plays no part in the streaks.
      manager->record_break(i % 2 == 0 ? BreakType::Short : BreakType::Long, c.outcomes[i]);
    }
    auto breaks = manager->get_statistics().breaks;
    EXPECT_EQ(breaks.current_streak, c.current);
    EXPECT_EQ(breaks.longest_streak, c.longest);
    EXPECT_EQ(breaks.history.size(), c.outcomes.size());
    EXPECT_EQ(file_stats().breaks, breaks);  // every break reaches the file at once
  }
}

TEST_F(StatisticsManagerTest, BreakRecordsCarryTimeTypeAndOutcomeAndAreLogged) {
  manager->record_break(BreakType::Long, BreakOutcome::Skipped);
  clock.advance(250ms);
  manager->record_break(BreakType::Short, BreakOutcome::Completed);
  // A time stamp consists of whole seconds and a nanosecond part, so 250 ms later is the same
  // `whole` with 250,000,000 beside it.
  const auto start = UtcTimestamp::from(utc(year{2026} / March / 2, 9h));
  EXPECT_EQ(
      manager->get_statistics().breaks.history,
      (std::vector<BreakRecord>{{start, BreakType::Long, BreakOutcome::Skipped},
                                {{start.whole, 250'000'000}, BreakType::Short, BreakOutcome::Completed}}));
  auto logged = logs.find("Recording break");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].level, log::Level::Info);
  // The log shows the names of the enum members, unlike the file and the command replies, which
  // use lower-case words.
  EXPECT_EQ(logged[0].field("break_type")->text, "Long");
  EXPECT_EQ(logged[0].field("outcome")->text, "Skipped");
}

TEST_F(StatisticsManagerTest, StreakAndDurationsSaturateInsteadOfWrapping) {
  // The limits are planted through the file, as counting up to them would take far too long. This
  // also shows that the largest values survive the way through JSON.
  UserStatistics stats;
  stats.breaks.current_streak = std::numeric_limits<std::uint32_t>::max();
  stats.breaks.longest_streak = std::numeric_limits<std::uint32_t>::max();
  auto today = DailyWorkSummary::empty_for("2026-03-02");
  today.total_seconds = kMaxU64 - 5;
  stats.daily_work = {today};
  stats.active_session = WorkSession{UtcTimestamp::from(clock.utc_now()), std::nullopt, kMaxU64 - 10};
  plant(stats);
  manager = open();

  manager->record_break(BreakType::Short, BreakOutcome::Completed);
  // One more completed break would wrap the streak to 0; it stays at the largest value instead.
  EXPECT_EQ(manager->get_statistics().breaks.current_streak, std::numeric_limits<std::uint32_t>::max());
  manager->increment_active_session(100);
  // The session started 10 below the limit, so adding 100 stops at the limit.
  EXPECT_EQ(manager->get_active_session_duration(), kMaxU64);
  manager->end_work_session();
  // Filing adds the full session to a day that is 5 below the limit. That sum is held at the limit
  // as well, so both additions need the guard.
  EXPECT_EQ(manager->get_today_work_summary().total_seconds, kMaxU64);
}

TEST_F(StatisticsManagerTest, SessionIsFiledUnderTheUtcDateItStartedOn) {
  // Thirty seconds before midnight. The 90 steps that follow put 30 seconds before it and 60
  // after.
  clock.set_utc(utc(year{2026} / March / 2, 23h + 59min + 30s));
  manager->start_work_session();
  for (int i = 0; i < 90; ++i) {
    clock.advance(1s);
    manager->increment_active_session(1);
  }
  // 00:01:00 on the next day.
  manager->end_work_session();

  auto stats = manager->get_statistics();
  ASSERT_EQ(stats.daily_work.size(), 1u);
  EXPECT_EQ(stats.daily_work[0].date, "2026-03-02");
  // The session is not split at midnight: all 90 seconds belong to the day it started on, even
  // though its end time lies on the next date.
  EXPECT_EQ(stats.daily_work[0].total_seconds, 90u);
  ASSERT_EQ(stats.daily_work[0].sessions.size(), 1u);
  EXPECT_EQ(format_rfc3339(*stats.daily_work[0].sessions[0].end_time), "2026-03-03T00:01:00Z");
  EXPECT_EQ(stats.active_session, std::nullopt);
  // The new day has nothing filed yet.
  EXPECT_EQ(manager->get_today_work_summary(), DailyWorkSummary::empty_for("2026-03-03"));
  EXPECT_EQ(file_stats(), stats);
}

TEST_F(StatisticsManagerTest, ClosedSessionsJoinTheirDayOrOpenANewDayAtTheEnd) {
  UserStatistics stats;
  // The days are out of date order on purpose, so that adding at the end can be told from sorting.
  // Both lie within the 30 days kept on opening, so neither is pruned.
  stats.daily_work = {DailyWorkSummary::empty_for("2026-03-02"), DailyWorkSummary::empty_for("2026-02-27")};
  stats.daily_work[0].total_seconds = 100;
  plant(stats);
  manager = open();

  manager->start_work_session();
  manager->increment_active_session(20);
  manager->end_work_session();
  clock.advance(24h);
  manager->start_work_session();
  manager->increment_active_session(30);
  manager->end_work_session();

  auto days = manager->get_statistics().daily_work;
  // The first session joins the existing 2026-03-02 entry, 100 + 20 = 120 seconds. The second
  // finds no entry for 2026-03-03 and opens one at the end, after the February day.
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].date, "2026-03-02");
  EXPECT_EQ(days[0].total_seconds, 120u);
  EXPECT_EQ(days[0].sessions.size(), 1u);
  EXPECT_EQ(days[1].date, "2026-02-27");
  EXPECT_EQ(days[2].date, "2026-03-03");
  EXPECT_EQ(days[2].total_seconds, 30u);
  ASSERT_EQ(days[2].sessions.size(), 1u);
  EXPECT_EQ(days[2].sessions[0].duration_seconds, 30u);
}

TEST_F(StatisticsManagerTest, SecondStartKeepsTheRunningSessionAndLonelyCallsChangeNothing) {
  // Neither call has a session to act on. Ending is noted in the log, and counting must not start
  // a session by itself.
  manager->end_work_session();
  manager->increment_active_session(5);
  EXPECT_EQ(logs.find("No active work session to end").size(), 1u);
  // No value means that no session is running, which differs from a running session with 0
  // seconds.
  EXPECT_EQ(manager->get_active_session_duration(), std::nullopt);

  manager->start_work_session();
  manager->increment_active_session(7);
  manager->increment_active_session(0);
  clock.advance(1h);
  manager->start_work_session();
  EXPECT_EQ(logs.find("Work session already active, skipping start").size(), 1u);
  auto session = manager->get_statistics().active_session;
  ASSERT_TRUE(session);
  // The second start came an hour later, yet the start time and the 7 counted seconds are those of
  // the first. Replacing the session here would lose time that was not filed yet.
  EXPECT_EQ(format_rfc3339(session->start_time), "2026-03-02T09:00:00Z");
  EXPECT_EQ(manager->get_active_session_duration(), 7u);
  EXPECT_TRUE(manager->get_statistics().daily_work.empty());
}

// Seconds are counted in memory, and the file follows when the new total is a multiple of 60. This
// keeps the writes rare, at the price of losing up to the last 59 seconds when the process ends.
TEST_F(StatisticsManagerTest, RunningSessionReachesTheFileOncePerFullMinute) {
  manager->start_work_session();
  // Reads the file and not the store. A file without a running session would also give 0 here.
  auto file_duration = [&] { return file_stats().active_session.value_or(WorkSession{}).duration_seconds; };
  for (int i = 0; i < 59; ++i) {
    manager->increment_active_session(1);
  }
  EXPECT_EQ(file_duration(), 0u);
  manager->increment_active_session(1);
  EXPECT_EQ(file_duration(), 60u);
  // A count that jumps past a whole minute without landing on it does not write.
  manager->increment_active_session(61);
  EXPECT_EQ(file_duration(), 60u);
  // 121 + 59 = 180 lands on a full minute again, and the file catches up with everything counted
  // so far.
  manager->increment_active_session(59);
  EXPECT_EQ(file_duration(), 180u);
}

TEST_F(StatisticsManagerTest, SessionRunningAtExitCarriesOnAfterTheNextStart) {
  manager->start_work_session();
  for (int i = 0; i < 75; ++i) {
    manager->increment_active_session(1);
  }
  // Letting go of the store does not save the session, so the next opening finds what the last
  // full minute wrote.
  manager.reset();  // the process ends without closing the session

  clock.advance(20h);  // 2026-03-03 05:00
  manager = open();
  // The 15 seconds after the last full minute were never written.
  EXPECT_EQ(manager->get_active_session_duration(), 60u);
  // The loaded session still counts as running, so this start leaves it in place and the next
  // seconds add to its 60.
  manager->start_work_session();
  manager->increment_active_session(40);
  EXPECT_EQ(manager->get_active_session_duration(), 100u);
  manager->end_work_session();

  auto days = manager->get_statistics().daily_work;
  ASSERT_EQ(days.size(), 1u);
  // The session keeps its original start time across the restart, so its 60 + 40 seconds go to the
  // day before.
  EXPECT_EQ(days[0].date, "2026-03-02");
  EXPECT_EQ(days[0].total_seconds, 100u);
  EXPECT_EQ(manager->get_today_work_summary(), DailyWorkSummary::empty_for("2026-03-03"));
}

TEST_F(StatisticsManagerTest, LoadedSessionWithAnEndTimeCountsButIsNotRunningTime) {
  // A file may hold an active session that already has an end time. The store does not file it on
  // opening but keeps it as the active one.
  plant(R"({"breaks": {"history": [], "currentStreak": 0, "longestStreak": 0}, "dailyWork": [],
            "activeSession": {"startTime": "2026-03-02T08:00:00Z", "endTime": "2026-03-02T08:30:00Z",
                              "durationSeconds": 50}})");
  manager = open();
  // The end time hides the 50 seconds from this query, although the session is still there and
  // still takes increments.
  EXPECT_EQ(manager->get_active_session_duration(), std::nullopt);
  manager->start_work_session();  // still counts as running: nothing new is opened
  manager->increment_active_session(10);
  EXPECT_EQ(manager->get_statistics().active_session->duration_seconds, 60u);
  clock.advance(30s);
  manager->end_work_session();
  auto today = manager->get_today_work_summary();
  ASSERT_EQ(today.sessions.size(), 1u);
  // Ending the session replaces the loaded end time of 08:30:00 with the clock's time.
  EXPECT_EQ(format_rfc3339(*today.sessions[0].end_time), "2026-03-02T09:00:30Z");
  EXPECT_EQ(today.total_seconds, 60u);
}

TEST_F(StatisticsManagerTest, TodaySummaryIsEmptyUntilASessionIsFiledAndIsNeverStored) {
  UserStatistics stats;
  stats.daily_work = {DailyWorkSummary::empty_for("2026-03-01")};
  plant(stats);
  manager = open();
  manager->start_work_session();
  manager->increment_active_session(45);

  // The 45 seconds of the running session are not part of the summary: today's time appears once
  // the session is closed.
  EXPECT_EQ(manager->get_today_work_summary(), DailyWorkSummary::empty_for("2026-03-02"));
  // Asking for today must not leave an empty day behind, neither in memory nor in the file.
  EXPECT_EQ(manager->get_statistics().daily_work, stats.daily_work);
  EXPECT_EQ(file_stats().daily_work, stats.daily_work);
}

TEST_F(StatisticsManagerTest, RecentBreaksAreTheLastOnesOldestFirst) {
  EXPECT_TRUE(manager->get_recent_breaks(5).empty());
  // The minute between breaks gives them different time stamps. Without it the two short ones
  // would be equal, and a wrong order could go unnoticed.
  for (auto type : {BreakType::Short, BreakType::Short, BreakType::Long}) {
    manager->record_break(type, BreakOutcome::Completed);
    clock.advance(1min);
  }
  const auto history = manager->get_statistics().breaks.history;
  struct Case {
    std::uint32_t count;
    std::vector<BreakRecord> expected;
  };
  // A count of 2 takes the last two and leaves them oldest first. A count beyond the three held
  // returns them all, up to the largest u32, so the start position must not be computed below
  // zero.
  const Case cases[] = {
      {0, {}},
      {2, {history[1], history[2]}},
      {3, history},
      {std::numeric_limits<std::uint32_t>::max(), history},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(manager->get_recent_breaks(c.count), c.expected);
  }
}

TEST_F(StatisticsManagerTest, WorkHistoryReachesBackToTheDateOfNowMinusTheDays) {
  // One summary for each of the 31 dates from 2026-01-31 to 2026-03-02, stored newest first so that the
  // answer's order can be told from date order.
  UserStatistics stats;
  for (int back = 0; back <= 30; ++back) {
    stats.daily_work.push_back(DailyWorkSummary::empty_for(
        date_text(year_month_day{sys_days{year{2026} / March / 2} - days{back}})));
  }
  plant(stats);
  manager = open();
  // The oldest day, 2026-01-31, is exactly the cutoff date on opening, so all 31 survive. One more
  // day back would be pruned and upset the counts below.
  ASSERT_EQ(manager->get_statistics().daily_work.size(), 31u);

  struct Case {
    std::uint32_t days;
    std::size_t count;
    std::string_view oldest;
  };
  // Today is included on top of the days asked for, so 0 gives one date, 1 gives two and 30 gives
  // 31.
  const Case cases[] = {
      {0, 1, "2026-03-02"},
      {1, 2, "2026-03-01"},
      {30, 31, "2026-01-31"},
      // So many days that the cutoff lies before any date "%Y-%m-%d" can name: every day.
      {10'000'000, 31, "2026-01-31"},
      {std::numeric_limits<std::uint32_t>::max(), 31, "2026-01-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    auto recent = manager->get_work_history(c.days);
    // Has to stop the test on a mismatch, because front() and back() below need a list that is not
    // empty.
    ASSERT_EQ(recent.size(), c.count);
    EXPECT_EQ(recent.front().date, "2026-03-02");  // stored order is kept
    EXPECT_EQ(recent.back().date, c.oldest);
  }
  // Late in the day the cutoff still falls on the calendar date, not 24 hours back from midnight.
  clock.set_utc(utc(year{2026} / March / 2, 23h + 59min));
  EXPECT_EQ(manager->get_work_history(1).size(), 2u);
}

TEST_F(StatisticsManagerTest, ResetKeepsOnlyTodayAndTheRunningSession) {
  // The clock can be set back as well as forward. This builds one closed day before today, one
  // closed session and two breaks today, and then a session that is still running.
  clock.set_utc(utc(year{2026} / March / 1, 10h));
  manager->start_work_session();
  manager->increment_active_session(30);
  manager->end_work_session();
  clock.set_utc(utc(year{2026} / March / 2, 8h));
  manager->start_work_session();
  manager->increment_active_session(40);
  manager->end_work_session();
  manager->record_break(BreakType::Short, BreakOutcome::Completed);
  manager->record_break(BreakType::Short, BreakOutcome::Completed);
  clock.set_utc(utc(year{2026} / March / 2, 9h));
  manager->start_work_session();
  manager->increment_active_session(5);

  manager->reset_statistics();
  auto reset = logs.find("Resetting statistics");
  ASSERT_EQ(reset.size(), 1u);
  // The log shows the figures from before the reset. The two days are 2026-03-01 and 2026-03-02;
  // the running session adds no day of its own.
  EXPECT_EQ(reset[0].field("previous_breaks")->text, "2");
  EXPECT_EQ(reset[0].field("previous_days")->text, "2");
  EXPECT_EQ(reset[0].field("previous_streak")->text, "2");
  EXPECT_EQ(reset[0].field("previous_longest_streak")->text, "2");
  EXPECT_EQ(logs.find("Statistics reset completed").size(), 1u);

  // The file is already reset when the call returns. Today's session has equal start and end times
  // because the clock stood still while its 40 seconds were counted.
  EXPECT_EQ(file_text(),
            "{\n"
            "  \"breaks\": {\n"
            "    \"history\": [],\n"
            "    \"currentStreak\": 0,\n"
            "    \"longestStreak\": 0\n"
            "  },\n"
            "  \"dailyWork\": [\n"
            "    {\n"
            "      \"date\": \"2026-03-02\",\n"
            "      \"sessions\": [\n"
            "        {\n"
            "          \"startTime\": \"2026-03-02T08:00:00Z\",\n"
            "          \"endTime\": \"2026-03-02T08:00:00Z\",\n"
            "          \"durationSeconds\": 40\n"
            "        }\n"
            "      ],\n"
            "      \"totalSeconds\": 40\n"
            "    }\n"
            "  ],\n"
            "  \"activeSession\": {\n"
            "    \"startTime\": \"2026-03-02T09:00:00Z\",\n"
            "    \"endTime\": null,\n"
            "    \"durationSeconds\": 5\n"
            "  }\n"
            "}");

  // The running session goes on counting after the reset; without a summary for today, nothing stays.
  manager->increment_active_session(1);
  EXPECT_EQ(manager->get_active_session_duration(), 6u);
  // Moves on to 2026-03-03, for which nothing has been filed. The session still running since the
  // day before does not create an entry, so the reset leaves no day at all.
  clock.advance(24h);
  manager->reset_statistics();
  EXPECT_TRUE(manager->get_statistics().daily_work.empty());
}

TEST_F(StatisticsManagerTest, CallsFromSeveralThreadsAreSerialised) {
  manager->start_work_session();
  constexpr int kThreads = 4;
  constexpr int kSeconds = 600;
  {
    // The inner block matters: a std::jthread joins when it is destroyed, so all four threads have
    // finished before the results are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // `t` is captured by value, since the loop changes it while the threads already run.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kSeconds; ++i) {
          manager->increment_active_session(1);
          // One thread also resets and records a break at steps 0, 100 and so on up to 500. The
          // reset leaves the running session alone, so no counted second may be lost to it.
          if (t == 0 && i % 100 == 0) {
            manager->reset_statistics();
            manager->record_break(BreakType::Short, BreakOutcome::Completed);
          }
        }
      });
    }
  }
  // 4 × 600 = 2400. An unguarded read, add and write in two threads at once could drop increments
  // and end below that.
  EXPECT_EQ(manager->get_active_session_duration(), std::uint64_t{kThreads * kSeconds});
  // Holds because 2400 is a multiple of 60, so the increment that reaches it writes the file. With
  // a total of, say, 2410, the file could be behind the memory.
  EXPECT_EQ(file_stats(), manager->get_statistics());
}

}  // namespace
}  // namespace halcyra
