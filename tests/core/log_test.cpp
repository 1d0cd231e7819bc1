#include <gtest/gtest.h>

#include "core/log.h"

namespace halcyra {
namespace {

TEST(LogTest, CaptureSeesRecordsWithTheirFields) {
  log::Capture capture;
  log::warn("halcyra_lib", "Failed to save", {{"error", "disk \"full\""}, {"attempt", 2}, {"ok", false}, {"ratio", 0.5}});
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
  log::info("halcyra", "after");
  EXPECT_EQ(other.find("after").size(), 1u);
}

}  // namespace
}  // namespace halcyra
