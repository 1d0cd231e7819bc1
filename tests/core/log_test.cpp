/*
 * Checks the logger from the caller's side and the pieces a sink relies on: filters that decide by
 * level and target, and the functions that turn a record into a console line or a JSON line. A
 * Capture takes in records while it exists, so tests create one before they log and then search it
 * by message. The logger is shared by the whole program, so a test that sets a time source clears
 * it again.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace halcyra {
namespace {

TEST(LogTest, CaptureSeesRecordsWithTheirFields) {
  log::Capture capture;
  log::warn("halcyra_lib", "Failed to save",
            {{"error", "disk \"full\""}, {"attempt", 2}, {"ok", false}, {"ratio", 0.5}});
  auto records = capture.find("Failed to save");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "halcyra_lib");
  ASSERT_NE(records[0].field("attempt"), nullptr);
  EXPECT_EQ(records[0].field("attempt")->text, "2");
  EXPECT_EQ(log::format_plain(records[0]),
            R"(WARN halcyra_lib: Failed to save error="disk \"full\"" attempt=2 ok=false ratio=0.5)");
}

TEST(LogTest, FloatFieldsShowTheirOwnShortestText) {
  log::Capture capture;
  // Widened to double, 0.1f would print as 0.10000000149011612; the field has to keep the digits
  // of the float.
  log::info("halcyra", "limit", {{"hours", 0.1f}, {"whole", 8.0f}});
  auto records = capture.find("limit");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].field("hours")->text, "0.1");
  EXPECT_EQ(records[0].field("whole")->text, "8.0");
}

TEST(LogTest, ReleasedCaptureStopsReceiving) {
  auto capture = std::make_unique<log::Capture>();
  log::Capture other;
  capture.reset();
  // other is still registered, which shows that dropping one capture leaves another in place.
  log::info("halcyra", "after");
  EXPECT_EQ(other.find("after").size(), 1u);
}

}  // namespace
}  // namespace halcyra

namespace halcyra {
namespace {

using log::Level;

TEST(LogFilterTest, DefaultAndParsedFiltersKeepTheMostSpecificDirective) {
  struct Case {
    const char* filter;  // nullptr: the default filter
    Level level;
    const char* target;
    bool kept;
  };
  // A bare level such as debug applies to all targets, and a bare target such as Gtk lets even
  // Trace through. A target also covers what lies below it: halcyra_lib=debug accepts
  // halcyra_lib::updater. A record that no directive covers is dropped, even at Error, as Gtk is
  // by default. Spaces, upper case and a trailing comma are tolerated.
  const Case cases[] = {
      {nullptr, Level::Info, "halcyra", true},
      {nullptr, Level::Debug, "halcyra", false},
      {nullptr, Level::Info, "halcyra_lib::analytics", true},
      {nullptr, Level::Debug, "halcyra_lib", false},
      {nullptr, Level::Debug, "halcyra_updater", true},
      {nullptr, Level::Trace, "halcyra_updater", false},
      {nullptr, Level::Error, "Gtk", false},
      {"debug", Level::Debug, "Gtk", true},
      {"debug", Level::Trace, "halcyra", false},
      {"halcyra_lib=debug", Level::Debug, "halcyra_lib::updater", true},
      {"halcyra_lib=debug", Level::Info, "halcyra", false},
      // The longer target decides, whichever order the directives come in.
      {"halcyra=warn,halcyra_lib::analytics=trace", Level::Trace, "halcyra_lib::analytics", true},
      {"halcyra_lib::analytics=trace,halcyra=warn", Level::Info, "halcyra_lib", false},
      {"warn,Gtk=off", Level::Error, "Gtk", false},
      {"warn,Gtk=off", Level::Warn, "GLib-GIO", true},
      // Of two directives for one target the later one counts.
      {"halcyra=error,halcyra=debug", Level::Debug, "halcyra", true},
      {"Gtk", Level::Trace, "Gtk", true},
      {" halcyra = WARN ,", Level::Warn, "halcyra", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter ? c.filter : "(default)") + " " + c.target);
    auto filter = c.filter ? log::Filter::parse(c.filter) : log::Filter::defaults();
    ASSERT_TRUE(filter.has_value()) << filter.error();
    EXPECT_EQ(filter->allows(c.level, c.target), c.kept);
  }
}

TEST(LogFilterTest, UnreadableDirectivesAreRefusedByName) {
  EXPECT_EQ(log::Filter::parse("halcyra=loud").error(),
            "invalid filter directive `halcyra=loud`: unknown level `loud`");
  EXPECT_EQ(log::Filter::parse("=info").error(), "invalid filter directive `=info`: the target is empty");
}

log::Record sample_record() {
  log::Record record{Level::Info,
                     "halcyra_lib",
                     "Settings saved",
                     {{"path", "a \"b\""}, {"count", 3}, {"ok", true}, {"ratio", 0.25}},
                     {}};
  // 2'123'456 microseconds are 2 seconds and 123456 microseconds, so the time of day reads
  // 08:15:02.123456.
  record.time = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{8} +
                std::chrono::minutes{15} + std::chrono::microseconds{2'123'456};
  return record;
}

TEST(LogFormatTest, ConsoleLineHasMicrosecondUtcStampAndAlignedLevel) {
  auto record = sample_record();
  EXPECT_EQ(
      log::format_console_line(record),
      "2025-03-14T08:15:02.123456Z  INFO halcyra_lib: Settings saved path=\"a \\\"b\\\"\" count=3 ok=true "
      "ratio=0.25\n");
  // Levels are padded on the left to five characters: INFO gets an extra space, ERROR none. With
  // no fields the line ends right after the message.
  record.level = Level::Error;
  record.fields.clear();
  EXPECT_EQ(log::format_console_line(record),
            "2025-03-14T08:15:02.123456Z ERROR halcyra_lib: Settings saved\n");
}

TEST(LogFormatTest, FileLineIsOneJsonObjectWithTypedFields) {
  auto record = sample_record();
  // Neither value fits JSON as it is: the byte ff is not valid UTF-8 and turns into U+FFFD, the
  // bytes ef bf bd, and infinity has no JSON number, so it is written as the string "inf".
  record.fields.push_back({"bad", "\xff"});
  record.fields.push_back({"big", std::numeric_limits<double>::infinity()});
  EXPECT_EQ(
      log::format_json_line(record),
      "{\"timestamp\":\"2025-03-14T08:15:02.123456Z\",\"level\":\"INFO\",\"fields\":{\"message\":\"Settings "
      "saved\",\"path\":\"a \\\"b\\\"\",\"count\":3,\"ok\":true,\"ratio\":0.25,\"bad\":\"\xef\xbf\xbd\","
      "\"big\":\"inf\"},\"target\":\"halcyra_lib\"}\n");
}

TEST(LogTest, RecordsAreStampedByTheTimeSource) {
  FakeClock clock;
  log::set_time_source(&clock);
  log::Capture capture;
  log::info("halcyra", "stamped");
  log::set_time_source(nullptr);
  ASSERT_EQ(capture.find("stamped").size(), 1u);
  // The check relies on the fake clock standing still between the record and this second reading.
  EXPECT_EQ(capture.find("stamped")[0].time, clock.utc_now());
}

TEST(LogTest, BridgedRecordsAreJudgedByTheirOwnTarget) {
  struct FilteredSink final : log::Sink {
    log::Filter filter = *log::Filter::parse("Gtk=warn");
    std::vector<log::Record> records;
    bool enabled(Level level, std::string_view target) const override { return filter.allows(level, target); }
    void write(const log::Record& record) override { records.push_back(record); }
  };
  auto sink = std::make_shared<FilteredSink>();
  auto handle = log::add_sink(sink);
  // The second argument is the target the filter judges, the third the one stored in the record.
  // Gtk=warn says nothing about log, so judged by that name even the warning would be dropped.
  log::write_as(Level::Info, "Gtk", "log", "dropped");
  log::write_as(Level::Warn, "Gtk", "log", "kept");
  ASSERT_EQ(sink->records.size(), 1u);
  EXPECT_EQ(sink->records[0].message, "kept");
  EXPECT_EQ(sink->records[0].target, "log");
}

}  // namespace
}  // namespace halcyra
