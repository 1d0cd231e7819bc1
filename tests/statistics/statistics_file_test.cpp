// Opening the statistics store: the fresh file, loading, refusals, pruning and how the file is written.

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "statistics/records.h"
#include "statistics_fixture.h"

namespace halcyra {
namespace {

using namespace std::chrono;

// The exact text of a fresh store: two-space indent, no newline at the end and no `activeSession`
// key. Some tests compare the file with it, and the link test plants it as a valid starting file.
constexpr std::string_view kEmptyFile =
    "{\n"
    "  \"breaks\": {\n"
    "    \"history\": [],\n"
    "    \"currentStreak\": 0,\n"
    "    \"longestStreak\": 0\n"
    "  },\n"
    "  \"dailyWork\": []\n"
    "}";

using StatisticsFileTest = StatisticsFixture;

// Neither `a` nor `b` exists beforehand, so both levels have to be created. The test calls
// create() itself because open() uses the fixture's own folder, which is already there.
TEST_F(StatisticsFileTest, MissingFileIsCreatedEmptyInAFolderMadeOnTheWay) {
  const auto data_dir = dir.path() / "a" / "b";
  auto manager = StatisticsManager::create(data_dir, clock);
  ASSERT_TRUE(manager) << manager.error();
  auto text = read_file(data_dir / "statistics.json");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, kEmptyFile);
  EXPECT_EQ((*manager)->get_statistics(), UserStatistics{});
  ASSERT_EQ(logs.find("Created default statistics file").size(), 1u);
  EXPECT_EQ(logs.find("Created default statistics file")[0].field("path")->text,
            (data_dir / "statistics.json").string());
}

TEST_F(StatisticsFileTest, FileHoldsEveryRecordPrettyInKeyOrder) {
  auto manager = open();
  manager->record_break(BreakType::Long, BreakOutcome::Completed);
  manager->start_work_session();
  // The clock moves 1.5 seconds but nothing is counted, so the closed session has an end time of
  // 09:00:01.500 and a duration of 0. Durations come from increment_active_session(), not from the
  // difference of the time stamps.
  clock.advance(1500ms);
  manager->end_work_session();
  manager->start_work_session();
  // The second session starts at the very moment the first ended. While it runs, its `endTime` is
  // written as null, whereas the whole `activeSession` key is missing when there is no session.
  EXPECT_EQ(file_text(),
            "{\n"
            "  \"breaks\": {\n"
            "    \"history\": [\n"
            "      {\n"
            "        \"timestamp\": \"2026-03-02T09:00:00Z\",\n"
            "        \"breakType\": \"long\",\n"
            "        \"outcome\": \"completed\"\n"
            "      }\n"
            "    ],\n"
            "    \"currentStreak\": 1,\n"
            "    \"longestStreak\": 1\n"
            "  },\n"
            "  \"dailyWork\": [\n"
            "    {\n"
            "      \"date\": \"2026-03-02\",\n"
            "      \"sessions\": [\n"
            "        {\n"
            "          \"startTime\": \"2026-03-02T09:00:00Z\",\n"
            "          \"endTime\": \"2026-03-02T09:00:01.500Z\",\n"
            "          \"durationSeconds\": 0\n"
            "        }\n"
            "      ],\n"
            "      \"totalSeconds\": 0\n"
            "    }\n"
            "  ],\n"
            "  \"activeSession\": {\n"
            "    \"startTime\": \"2026-03-02T09:00:01.500Z\",\n"
            "    \"endTime\": null,\n"
            "    \"durationSeconds\": 0\n"
            "  }\n"
            "}");

  // Reopening reads back exactly what was written.
  auto before = manager->get_statistics();
  // Releases the first store before reopening, so the comparison is with what the file holds and
  // not with shared memory.
  manager.reset();
  EXPECT_EQ(open()->get_statistics(), before);
  // One entry, although the store was opened twice: the first opening found no file and created
  // it, which is logged under another message.
  EXPECT_EQ(logs.find("Loaded statistics from disk").size(), 1u);
}

TEST_F(StatisticsFileTest, LoadingAcceptsOffsetsUnknownKeysAndAbsentOptionalFields) {
  plant(R"({
    "version": 3,
    "breaks": {"history": [{"timestamp": "2026-03-02T10:00:00+01:00", "breakType": "short",
                            "outcome": "skipped", "note": "x"}],
               "currentStreak": 0, "longestStreak": 4},
    "dailyWork": [{"date": "2026-03-01", "sessions": [{"startTime": "2026-03-01T08:00:00Z"}],
                   "totalSeconds": 0}],
    "activeSession": null
  })");
  auto stats = open()->get_statistics();
  ASSERT_EQ(stats.breaks.history.size(), 1u);
  // 10:00 at offset +01:00 is 09:00 UTC. The time is normalised on loading, so the original offset
  // is not kept.
  EXPECT_EQ(format_rfc3339(stats.breaks.history[0].timestamp), "2026-03-02T09:00:00Z");
  // The streaks are taken from the file as they stand. A history with a single skipped break could
  // not produce a longest streak of 4, so nothing is recomputed on loading.
  EXPECT_EQ(stats.breaks.longest_streak, 4u);
  ASSERT_EQ(stats.daily_work.size(), 1u);
  // A session without "durationSeconds" or "endTime" reads them as 0 and none.
  EXPECT_EQ(stats.daily_work[0].sessions[0].duration_seconds, 0u);
  EXPECT_EQ(stats.daily_work[0].sessions[0].end_time, std::nullopt);
  // An explicit null reads the same as an absent key: no running session.
  EXPECT_EQ(stats.active_session, std::nullopt);
}

// Opening without DamagedFile::SetAside refuses bad content and reports why. The messages include
// line and column, so changing the spacing of a planted text changes the expected number too.
TEST_F(StatisticsFileTest, UnreadableFileRefusesOpeningAndStaysUntouched) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // A valid `breaks` member of 65 characters, shared by the cases whose fault lies elsewhere. With
  // the opening brace in front and the closing one behind, the missing `dailyWork` is reported at
  // column 67, on that closing brace.
  const std::string breaks_ok = R"("breaks": {"history": [], "currentStreak": 0, "longestStreak": 0})";
  // The column counts the characters read when the error is found. For `medium`, 75 characters
  // come before the value and its 8 characters with quotes end at column 83. An empty file gives
  // column 0. The text that is not UTF-8 fails as a read error, without the "Failed to parse
  // statistics" prefix.
  const Case cases[] = {
      {"not JSON",
       "{\"breaks\": ", "Failed to parse statistics: EOF while parsing a value at line 1 column 11"},
      {"empty file", "", "Failed to parse statistics: EOF while parsing a value at line 1 column 0"},
      {"no current streak", R"({"breaks": {"history": [], "longestStreak": 0}, "dailyWork": []})",
       "Failed to parse statistics: missing field `currentStreak` at line 1 column 46"},
      {"no daily work", "{" + breaks_ok + "}",
       "Failed to parse statistics: missing field `dailyWork` at line 1 column 67"},
      {"unknown break type",
       R"({"breaks": {"history": [{"timestamp": "2026-03-02T09:00:00Z", "breakType": "medium", "outcome": "completed"}], "currentStreak": 0, "longestStreak": 0}, "dailyWork": []})",
       "Failed to parse statistics: unknown variant `medium`, expected `short` or `long` at line 1 column "
       "83"},
      {"member name as outcome",
       R"({"breaks": {"history": [{"timestamp": "2026-03-02T09:00:00Z", "breakType": "short", "outcome": "Completed"}], "currentStreak": 0, "longestStreak": 0}, "dailyWork": []})",
       "Failed to parse statistics: unknown variant `Completed`, expected `completed` or `skipped` at line 1 "
       "column 106"},
      {"unreadable time stamp",
       R"({"breaks": {"history": [{"timestamp": "2026-03-02 09:00", "breakType": "short", "outcome": "completed"}], "currentStreak": 0, "longestStreak": 0}, "dailyWork": []})",
       "Failed to parse statistics: invalid value: string \"2026-03-02 09:00\", expected an RFC 3339 "
       "date-time at line 1 column 56"},
      {"negative streak",
       R"({"breaks": {"history": [], "currentStreak": -1, "longestStreak": 0}, "dailyWork": []})",
       "Failed to parse statistics: invalid value: integer `-1`, expected u32 at line 1 column 46"},
      {"streak beyond 32 bits",
       R"({"breaks": {"history": [], "currentStreak": 4294967296, "longestStreak": 0}, "dailyWork": []})",
       "Failed to parse statistics: invalid value: integer `4294967296`, expected u32 at line 1 column 54"},
      {"fractional total",
       "{" + breaks_ok + R"(, "dailyWork": [{"date": "2026-03-02", "sessions": [], "totalSeconds": 1.5}]})",
       "Failed to parse statistics: invalid type: floating point `1.5`, expected u64 at line 1 column 140"},
      {"duplicate key", "{" + breaks_ok + R"(, "dailyWork": [], "dailyWork": []})",
       "Failed to parse statistics: duplicate field `dailyWork` at line 1 column 96"},
      {"not UTF-8",
       "{" + breaks_ok + ", \"dailyWork\": [{\"date\": \"\xff\", \"sessions\": [], \"totalSeconds\": 0}]}",
       "Invalid or incomplete multibyte or wide character (os error 84)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plant(c.text);
    // Calls create() directly, since the fixture's open() would record the expected refusal as a
    // test failure.
    auto manager = StatisticsManager::create(dir.path(), clock);
    ASSERT_FALSE(manager);
    EXPECT_EQ(manager.error(), c.error);
    // A refused file may be the user's only copy of the records, so refusing must not rewrite or
    // empty it.
    EXPECT_EQ(file_text(), c.text);
  }
}

TEST_F(StatisticsFileTest, FolderOrFileThatCannotBeUsedRefusesOpening) {
  // The data folder's place is taken by a file.
  const auto blocked = dir.path() / "blocked";
  ASSERT_TRUE(write_file_atomically(blocked, "x"));
  // The folder `data` cannot be made below a regular file, so opening fails while preparing the
  // folder, before any statistics file comes into play.
  auto under_file = StatisticsManager::create(blocked / "data", clock);
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), "Not a directory (os error 20)");

  // The statistics file's place is taken by a folder.
  std::filesystem::create_directory(file());
  auto folder = StatisticsManager::create(dir.path(), clock);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

// How start-up opens the store: a file that cannot be loaded is kept under another name, never over an
// earlier one, and the store starts empty.
TEST_F(StatisticsFileTest, ADamagedFileIsSetAsideAndTheStoreStartsEmpty) {
  constexpr std::string_view torn = R"({"breaks":{"history":[)";
  plant(std::string(torn));
  // A plain opening is tried first to obtain the exact parse error. It leaves the file where it
  // is, so the second opening meets the same damage and must log the same text.
  const std::string reason = StatisticsManager::create(dir.path(), clock).error();
  // The name carries the clock's time in compact form, here 2026-03-02 09:00:00 UTC. The fake
  // clock stands still, so the test can predict it.
  const auto earlier = dir.path() / "statistics.damaged-20260302T090000Z.json";
  const auto kept = dir.path() / "statistics.damaged-20260302T090000Z-2.json";
  // Takes the first name, which forces the store on to the one ending in `-2`. The checks below
  // confirm that this earlier file keeps its own content.
  ASSERT_TRUE(write_file_atomically(earlier, "earlier"));

  auto manager = StatisticsManager::create(dir.path(), clock, DamagedFile::SetAside);

  ASSERT_TRUE(manager) << manager.error();
  EXPECT_EQ((*manager)->get_statistics(), UserStatistics{});
  // The fresh file is written during the opening itself, not put off until the first change.
  EXPECT_EQ(file_text(), kEmptyFile);
  EXPECT_EQ(read_file(earlier), "earlier");
  EXPECT_EQ(read_file(kept), torn);
  auto logged =
      logs.find("Statistics file could not be loaded; kept it aside and started with empty statistics");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Error);
  EXPECT_EQ(logged[0].field("path")->text, file().string());
  EXPECT_EQ(logged[0].field("kept_as")->text, kept.string());
  EXPECT_EQ(logged[0].field("error")->text, reason);
}

// What cannot be a statistics file is never read: a pipe with no writer would hold the start for good, a
// huge file would take all memory. It is handled as a damaged file.
TEST_F(StatisticsFileTest, WhatIsNoStatisticsFileIsSetAsideUnread) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string error;
    std::filesystem::file_type kept;
  };
  const Case cases[] = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, std::string(kNotARegularFile),
       std::filesystem::file_type::fifo},
      // Sparse: as large as it says, without the disk space.
      {"larger than any statistics file",
       [&] {
         plant("{");
         // One byte over the limit, the smallest size that has to be refused.
         std::filesystem::resize_file(file(), kStatisticsFileMaxBytes + 1);
       },
       "File too large (os error 27)", std::filesystem::file_type::regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty folder. The clock does not move, so a file set aside by the
    // previous case would hold the expected name and push this one on to `-2`.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    c.plant();
    // For the pipe, returning at all is part of the test: opening a pipe for reading would block,
    // as nobody writes to it.
    auto refused = StatisticsManager::create(dir.path(), clock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.error);

    auto manager = StatisticsManager::create(dir.path(), clock, DamagedFile::SetAside);
    ASSERT_TRUE(manager) << manager.error();
    EXPECT_EQ(file_text(), kEmptyFile);
    // The type shows that the entry itself was moved, not copied into a new file: the pipe is
    // still a pipe under its new name. status() looks it up without opening it, so the test does
    // not block either.
    EXPECT_EQ(std::filesystem::status(dir.path() / "statistics.damaged-20260302T090000Z.json").type(),
              c.kept);
  }
}

TEST_F(StatisticsFileTest, ADamagedFileThatCannotBeSetAsideStillRefusesOpening) {
  plant("[1, 2");
  const std::string reason = StatisticsManager::create(dir.path(), clock).error();
  // Every name it could take is taken.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    // Appended rather than `"-" + ...`: g++ 12 at -O3 reports a false -Wrestrict for that operator.
    std::string suffix;
    // The first name has no number, the second ends in `-2` and the last in `-100`, the same
    // sequence the store goes through. Leaving a gap here would let the store find a free name.
    if (attempt > 1) {
      suffix = "-";
      suffix += std::to_string(attempt);
    }
    std::ofstream(dir.path() / ("statistics.damaged-20260302T090000Z" + suffix + ".json")) << "x";
  }

  auto manager = StatisticsManager::create(dir.path(), clock, DamagedFile::SetAside);

  ASSERT_FALSE(manager);
  // The message keeps the original parse error and adds why setting aside failed, so neither cause
  // hides the other.
  EXPECT_EQ(manager.error(), reason + " (and it could not be set aside: File exists (os error 17))");
  // With no free name left, the damaged file stays in place; starting empty would have overwritten
  // it.
  EXPECT_EQ(file_text(), "[1, 2");
}

TEST_F(StatisticsFileTest, OpeningPrunesBreaksByTheSecondAndDaysByTheCutoffDate) {
  // Opened at 2026-03-02 09:00:00: the cutoff is 2026-01-31 09:00:00.
  const UtcTime cutoff = clock.utc_now() - seconds{2'592'000};
  auto record = [](UtcTime time) {
    return BreakRecord{UtcTimestamp::from(time), BreakType::Short, BreakOutcome::Completed};
  };
  UserStatistics stats;
  // These records stand on both sides of the limit. One nanosecond before the cutoff falls in the
  // second 08:59:59 and is dropped, while a record exactly at the cutoff stays, so the limit is
  // inclusive.
  stats.breaks.history = {record(cutoff - 1s), record(cutoff - 1ns), record(cutoff), record(cutoff + 1h)};
  stats.breaks.current_streak = 4;
  stats.breaks.longest_streak = 4;
  // Days are compared by date alone: 2026-01-31 stays although the cutoff is at 09:00 on that day,
  // and 2026-01-30 goes. The old December day stands between two that stay, so pruning has to look
  // at the whole list and cannot stop at the first day it keeps.
  stats.daily_work = {DailyWorkSummary::empty_for("2026-01-30"), DailyWorkSummary::empty_for("2026-01-31"),
                      DailyWorkSummary::empty_for("2025-12-01"), DailyWorkSummary::empty_for("2026-03-02")};
  // A session that has been running since long before the cutoff is never pruned.
  stats.active_session = WorkSession{UtcTimestamp::from(cutoff - days{10}), std::nullopt, 120};
  plant(stats);
  // Kept so the end of the test can tell whether opening rewrote the file.
  const std::string planted = file_text();

  auto opened = open()->get_statistics();
  EXPECT_EQ(opened.breaks.history, (std::vector{record(cutoff), record(cutoff + 1h)}));
  EXPECT_EQ(opened.breaks.current_streak, 4u);  // pruning leaves the streaks alone
  ASSERT_EQ(opened.daily_work.size(), 2u);
  EXPECT_EQ(opened.daily_work[0].date, "2026-01-31");
  EXPECT_EQ(opened.daily_work[1].date, "2026-03-02");
  EXPECT_EQ(opened.active_session, stats.active_session);

  ASSERT_EQ(logs.find("Cleaned up old break records").size(), 1u);
  EXPECT_EQ(logs.find("Cleaned up old break records")[0].field("removed")->text, "2");
  ASSERT_EQ(logs.find("Cleaned up old work summaries").size(), 1u);
  EXPECT_EQ(logs.find("Cleaned up old work summaries")[0].field("removed")->text, "2");
  // The pruned record is not written back when opening.
  EXPECT_EQ(file_text(), planted);
}

TEST_F(StatisticsFileTest, FailedWriteKeepsTheChangeForTheNextSave) {
  auto manager = open();
  // Take the data folder away and put a file in its place, so the next write cannot succeed.
  std::filesystem::remove_all(dir.path());
  {
    std::FILE* blocker = std::fopen(dir.path().c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
  }
  // The caller gets no error from a failed save. The break is counted in memory and the failure
  // appears as a warning in the log.
  manager->record_break(BreakType::Short, BreakOutcome::Completed);
  auto warnings = logs.find("Failed to persist statistics");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  EXPECT_EQ(warnings[0].field("error")->text, "Not a directory (os error 20)");
  EXPECT_EQ(manager->get_statistics().breaks.history.size(), 1u);

  // Makes the folder usable again. The store is not reopened, because the point is that the same
  // object still holds the unsaved break.
  std::filesystem::remove(dir.path());
  std::filesystem::create_directory(dir.path());
  manager->record_break(BreakType::Long, BreakOutcome::Completed);
  auto saved = file_stats();
  // A save writes the full statistics and not just the latest change, so the second break brings
  // the first one with it and the streak reads 2.
  EXPECT_EQ(saved.breaks.history.size(), 2u);
  EXPECT_EQ(saved.breaks.current_streak, 2u);
}

// Statistics kept in another folder through a link stay there: every save changes the linked file.
TEST_F(StatisticsFileTest, ALinkedFileIsSavedThroughItsLink) {
  const auto target = dir.path() / "synced" / "halcyra-statistics.json";
  std::filesystem::create_directories(target.parent_path());
  ASSERT_TRUE(write_file_atomically(target, kEmptyFile));
  // A relative link target is resolved from the folder that holds the link, so this leads to
  // `synced` inside the data folder.
  std::filesystem::create_symlink("synced/halcyra-statistics.json", file());

  auto manager = open();
  ASSERT_NE(manager, nullptr);
  manager->record_break(BreakType::Short, BreakOutcome::Completed);

  // Replacing a file by renaming a new one over it would turn the link into a regular file and
  // leave the real one out of date. The save has to follow the link first.
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  // Reads the target by its own path, so the check does not depend on the link.
  auto saved = json::from_text<UserStatistics>(read_file(target).value_or(""));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, manager->get_statistics());
}

TEST_F(StatisticsFileTest, FileIsReplacedWholeNeverLeftHalfWritten) {
  auto manager = open();
  manager->record_break(BreakType::Short, BreakOutcome::Completed);
  // Only the statistics file is left in the folder: no temporary file stays behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Both the opening and the break have written the file by now, so a leftover from either would
  // show up as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"statistics.json"});
  EXPECT_EQ(file_stats(), manager->get_statistics());
}

}  // namespace
}  // namespace halcyra
