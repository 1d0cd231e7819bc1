/*
 * Follows log lines to disk: a sink takes the records its filter accepts, a background writer
 * queues their lines, and a daily file appends each line to the file named after its UTC day.
 * Times come from a fake clock or are passed in with the line, so days change without waiting. The
 * writer works apart from its caller, so a test calls flush() or stop() before it reads what was
 * written.
 */
#include "core/log_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

UtcTime at(int day, std::chrono::hours hour, std::chrono::minutes minute = 0min,
           std::chrono::seconds second = 0s) {
  return std::chrono::sys_days{std::chrono::year{2026} / 3 / day} + hour + minute + second;
}

TEST(LogFileTest, PrefixComesFromTheIdentifier) {
  EXPECT_EQ(log::log_file_prefix("a.b/c\\d"), "a_b_c_d.log");
  EXPECT_EQ(log::log_file_prefix("org.halcyra.Halcyra"), "org_halcyra_Halcyra.log");
}

TEST(LogFileTest, RecordsEitherSideOfUtcMidnightLandInTwoFiles) {
  TempDir dir;
  FakeClock clock(at(2, 23h, 59min, 59s));
  log::set_time_source(&clock);
  {
    auto writer = std::make_shared<log::BackgroundLineWriter>(
        std::make_unique<log::DailyFile>(dir.path(), "org_halcyra_Halcyra.log"));
    auto handle = log::add_sink(std::make_shared<log::FileSink>(log::Filter::defaults(), writer));
    log::info("halcyra_lib", "before midnight");
    log::debug("halcyra_lib", "filtered out");
    // Two seconds take 23:59:59 to 00:00:01 of the next day, and each line follows its own time
    // into a file.
    clock.advance(2s);
    log::info("halcyra_lib", "after midnight", {{"n", 1}});
    writer->flush();
  }
  // The clock is a local object, so the logger must give up its pointer before the test returns.
  log::set_time_source(nullptr);
  EXPECT_EQ(
      read_text(dir.path() / "org_halcyra_Halcyra.log.2026-03-02"),
      "{\"timestamp\":\"2026-03-02T23:59:59.000000Z\",\"level\":\"INFO\",\"fields\":{\"message\":\"before "
      "midnight\"},\"target\":\"halcyra_lib\"}\n");
  EXPECT_EQ(
      read_text(dir.path() / "org_halcyra_Halcyra.log.2026-03-03"),
      "{\"timestamp\":\"2026-03-03T00:00:01.000000Z\",\"level\":\"INFO\",\"fields\":{\"message\":\"after "
      "midnight\",\"n\":1},\"target\":\"halcyra_lib\"}\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(LogFileTest, ExistingFileIsAppendedTo) {
  TempDir dir;
  { std::ofstream(dir.path() / "x.log.2026-03-02") << "old\n"; }
  log::DailyFile file(dir.path(), "x.log");
  file.append(at(2, 10h), "new\n");
  EXPECT_EQ(read_text(dir.path() / "x.log.2026-03-02"), "old\nnew\n");
}

TEST(LogFileTest, FullQueueDropsNewLinesWithoutWaiting) {
  TempDir dir;
  log::BackgroundLineWriter writer(std::make_unique<log::DailyFile>(dir.path(), "x.log"), 3,
                                   log::BackgroundLineWriter::Start::Later);
  std::vector<bool> accepted;
  for (int i = 1; i <= 5; ++i) {
    accepted.push_back(writer.push(at(2, 10h), "line " + std::to_string(i) + "\n"));
  }
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(writer.dropped(), 2u);
  writer.start();
  writer.flush();
  EXPECT_EQ(read_text(dir.path() / "x.log.2026-03-02"), "line 1\nline 2\nline 3\n");
  // Once the writer caught up there is room again.
  EXPECT_TRUE(writer.push(at(2, 10h), "line 6\n"));
  writer.stop();
  EXPECT_FALSE(writer.push(at(2, 10h), "after stop\n"));
  EXPECT_EQ(read_text(dir.path() / "x.log.2026-03-02"), "line 1\nline 2\nline 3\nline 6\n");
}

TEST(LogFileTest, UnopenableFileCostsItsLinesOnly) {
  TempDir dir;
  // The directory does not exist and is not created; append() must swallow the failure, on a
  // second day too.
  log::DailyFile file(dir.path() / "missing", "x.log");
  file.append(at(2, 10h), "lost\n");
  file.append(at(3, 10h), "lost too\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace halcyra
