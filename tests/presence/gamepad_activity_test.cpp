/*
 * Tests which controller inputs count as user activity and how that activity shortens the system's
 * idle time. Inputs go into a GamepadActivity record, either directly or through a GamepadMonitor
 * fed by a fake source, and the record's idle time shows whether they counted. A fake clock moves
 * by hand, so idle times can be compared exactly. The last test joins such an idle time with the
 * display's own in SystemIdleDetector.
 */
#include "presence/gamepad_activity.h"

#include <gtest/gtest.h>

#include "presence/idle_detector.h"
#include "support/platform_fakes.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;
using platform::GamepadInputValue;

GamepadInputValue axis(std::int32_t min, std::int32_t max, std::int64_t value, std::uint32_t element = 1) {
  return {platform::kUsagePageGenericDesktop, platform::kUsageX, element, value, min, max};
}
GamepadInputValue button(std::int64_t value, std::uint32_t element = 2) {
  return {platform::kUsagePageButton, 1, element, value, 0, 1};
}
// The declared range is 0 to 7, so the 8 that the cases use for a centred hat lies outside it and
// must still be accepted as a value.
GamepadInputValue hat(std::int64_t value) {
  return {platform::kUsagePageGenericDesktop, platform::kUsageHatSwitch, 3, value, 0, 7};
}

struct Step {
  GamepadInputValue input;
  bool activity;
};
struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
};

// Each case feeds one fresh record in order; a second passes before every input, so an input counted
// as activity shows as an idle time of zero right after it.
TEST(GamepadActivityTest, WhatCountsAsActivity) {
  // A stick counts by its distance from the centre and by change: with centre 127 and dead zone
  // 12, 135 is 8 away and ignored, 140 is 13 away and counts, and 140 again is no change. The edge
  // itself is outside: -12 counts around centre 0. In 0..100 the centre is 50, so 57 is 7 away and
  // ignored, while 58 reaches the floor of 8.
  const SequenceCase cases[] = {
      {"stick 0..255: centre 127, dead zone 12",
       {{axis(0, 255, 135), false}, {axis(0, 255, 140), true}, {axis(0, 255, 140), false}}},
      {"stick -127..127: centre 0, dead zone 12",
       {{axis(-127, 127, -11), false}, {axis(-127, 127, -12), true}, {axis(-127, 127, -12), false}}},
      {"small range 0..100: dead zone floor 8", {{axis(0, 100, 57), false}, {axis(0, 100, 58), true}}},
      {"first value outside the dead zone counts though the stick is held still",
       {{axis(0, 255, 255), true}}},
      {"a value inside the dead zone is still stored: leaving it again is a change",
       {{axis(0, 255, 140), true}, {axis(0, 255, 130), false}, {axis(0, 255, 140), true}}},
      {"button press counts, release does not, pressing again does",
       {{button(1), true}, {button(0), false}, {button(1), true}, {button(1), false}}},
      {"hat moving from centred (8) to 0 counts, and back",
       {{hat(8), true}, {hat(0), true}, {hat(8), true}, {hat(8), false}}},
      {"vendor-defined elements never count",
       {{{platform::kUsagePageVendorDefined, 0x20, 4, 1, 0, 255}, false},
        {{platform::kUsagePageVendorDefined, 0x20, 4, 200, 0, 255}, false}}},
      {"other pages count on any change, without a dead zone",
       {{{platform::kUsagePageSimulation, 0xC4, 5, 1, 0, 1023}, true},
        {{platform::kUsagePageSimulation, 0xC4, 5, 2, 0, 1023}, true},
        {{platform::kUsagePageSimulation, 0xC4, 5, 2, 0, 1023}, false}}},
      {"generic desktop without a range is no axis: any change counts",
       {{axis(0, 0, 1), true}, {axis(0, 0, 2), true}, {axis(0, 0, 2), false}}},
      {"the same element of two devices shares one entry",
       {{axis(0, 255, 200, 7), true}, {axis(0, 255, 200, 7), false}, {axis(0, 255, 200, 8), true}}},
      {"values at the ends of the 64-bit range do not overflow",
       {{axis(0, 255, INT64_MIN), true}, {axis(-255, 0, INT64_MAX), true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    GamepadActivity activity(clock);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      clock.advance(1s);
      activity.record(c.steps[i].input);
      auto idle = activity.idle_duration();
      // A record without activity gives no value, so this is tested before the value is read.
      bool counted = idle && *idle == 0ns;
      EXPECT_EQ(counted, c.steps[i].activity);
    }
  }
}

TEST(GamepadActivityTest, IdleDurationIsNoneUntilActivityThenGrows) {
  FakeClock clock;
  GamepadActivity activity(clock);
  activity.record(button(0));  // a release alone is no activity
  EXPECT_EQ(activity.idle_duration(), std::nullopt);
  activity.record(button(1));
  clock.advance(90s);
  EXPECT_EQ(activity.idle_duration(), 90s);
}

TEST(GamepadActivityTest, MonitorFeedsItsRecordFromTheSource) {
  FakeClock clock;
  auto source = std::make_unique<FakeGamepadSource>();
  // The monitor takes over the source, so this plain pointer is valid only as long as the monitor
  // lives.
  FakeGamepadSource* feed = source.get();
  GamepadMonitor monitor(std::move(source), clock);
  monitor.start();
  ASSERT_TRUE(feed->emit(button(1)));
  clock.advance(4s);
  EXPECT_EQ(monitor.activity().idle_duration(), 4s);
}

TEST(GamepadActivityTest, MonitorWhoseSourceCannotStartNeverSeesActivity) {
  FakeClock clock;
  auto source = std::make_unique<FakeGamepadSource>("no threads left");
  FakeGamepadSource* feed = source.get();
  GamepadMonitor monitor(std::move(source), clock);
  monitor.start();
  // The failed start is not reported by start() here; it shows in the source refusing the input
  // and in the record staying empty.
  EXPECT_FALSE(feed->emit(button(1)));
  EXPECT_EQ(monitor.activity().idle_duration(), std::nullopt);
}

struct CombineCase {
  const char* name;
  std::expected<std::chrono::milliseconds, std::string> system;
  std::optional<std::chrono::nanoseconds> gamepad;
  std::expected<std::chrono::nanoseconds, std::string> expected;
};

// Input from either side proves the user present, so the shorter time wins: 3600000 ms and 2 s
// give 2 s. An error from the display is not papered over by the controller's 1 s.
TEST(SystemIdleDetectorTest, TakesTheSmallerIdleTime) {
  const CombineCase cases[] = {
      {"no controller activity: the display's time alone", 5000ms, std::nullopt, 5000ms},
      {"controller used more recently (keyboard untouched for an hour)", 3600000ms, 2s, 2s},
      {"keyboard used more recently", 1500ms, 10s, 1500ms},
      {"the display's error passes through", std::unexpected("XScreenSaverQueryInfo failed"), 1s,
       std::unexpected("XScreenSaverQueryInfo failed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto system = std::make_unique<FakeSystemIdleTime>();
    system->set(c.system);
    // The callback refers to the loop's case, which works because the detector is destroyed within
    // the same round.
    SystemIdleDetector detector(std::move(system), [&] { return c.gamepad; });
    EXPECT_EQ(detector.idle_duration(), c.expected);
  }
}

}  // namespace
}  // namespace halcyra
