/*
 * Checks how presence detection is started from the settings. start_presence gets an idle detector
 * from a factory, starts the idle monitor and the meeting detector as tasks, and returns both
 * together with a receiver for meeting changes. The tests drive the result with fakes and a fake
 * clock and watch the break scheduler, the receiver and the log. A failing factory costs the idle
 * monitor but not the meeting detector.
 */
#include "presence/presence_startup.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "presence_fakes.h"
#include "settings/app_settings.h"
#include "support/platform_fakes.h"

namespace halcyra::testing {
namespace {

using namespace std::chrono_literals;

// The headset is excluded twice on purpose: the log counts the list as written, while the
// detector's config keeps each id once.
class PresenceStartupTest : public ::testing::Test {
 protected:
  PresenceStartupTest() {
    m_microphones->set_inputs(std::vector<platform::AudioInput>{{"alsa_input.usb-headset", "Headset", 3},
                                                                {"alsa_input.pci-analog", "Built-in", 1}});
    settings.meeting_detection_enabled = true;
    settings.excluded_microphones = {"alsa_input.usb-headset", "alsa_input.usb-headset"};
    settings.excluded_cameras = {"video10"};
  }
  // Stops the polling tasks while the clock, the scheduler and the devices they use are still
  // alive.
  ~PresenceStartupTest() override { tasks.shutdown(); }

  PresenceStart start(IdleDetectorFactory factory) {
    return start_presence(settings, scheduler, MeetingDevices{m_microphones, m_cameras}, tasks, clock,
                          factory);
  }

  // Hands the test a plain pointer to a detector it does not own. The pointer is set when
  // start_presence calls the factory, and it may be used only while the idle monitor that received
  // the detector lives. The caller's variable is captured by reference and must outlive the
  // factory.
  static IdleDetectorFactory working_detector(FakeIdleDetector*& fake) {
    return [&fake] {
      auto detector = std::make_unique<FakeIdleDetector>();
      // Taken before the move below, which leaves the local pointer empty.
      fake = detector.get();
      return std::expected<std::unique_ptr<IdleDetector>, std::string>(std::move(detector));
    };
  }

  log::Capture logs;
  FakeClock clock;
  AppSettings settings = AppSettings::defaults();
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  MilestoneFlags milestones;
  std::shared_ptr<BreakScheduler> scheduler =
      BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, events, &milestones).scheduler;
  std::shared_ptr<FakeMicrophones> m_microphones = std::make_shared<FakeMicrophones>();
  std::shared_ptr<FakeCameras> m_cameras = std::make_shared<FakeCameras>();
  TaskRuntime tasks{1};
};

TEST_F(PresenceStartupTest, StartsTheIdleMonitorAndTheMeetingDetectorFromTheSettings) {
  settings.idle_pause_after_seconds = 45;
  FakeIdleDetector* idle = nullptr;
  PresenceStart started = start(working_detector(idle));
  ASSERT_NE(started.idle_monitor, nullptr);
  ASSERT_NE(started.meeting_detector, nullptr);

  // The monitor polls on its own, with the thresholds of the settings.
  scheduler->start_working_internal(PostureCount::Reset);
  idle->set(std::chrono::nanoseconds(44s));
  // Two sleepers, the idle monitor and the meeting poll: both have finished a pass, so moving the
  // clock now wakes a task that is really waiting.
  ASSERT_TRUE(clock.wait_for_sleepers(2));
  clock.advance(3s);
  ASSERT_TRUE(clock.wait_for_sleepers(2));
  EXPECT_FALSE(scheduler->get_state().is_paused);
  // The threshold is inclusive: 44 seconds did not pause the scheduler, exactly 45 do.
  idle->set(std::chrono::nanoseconds(45s));
  clock.advance(3s);
  ASSERT_TRUE(clock.wait_for_sleepers(2));
  EXPECT_TRUE(scheduler->get_state().is_paused);

  // The receiver hears the detector's changes; the excluded headset does not count.
  m_microphones->set_in_use({"alsa_input.usb-headset"});
  // Polled by hand, as the clock has moved only 6 seconds and the detector's own next pass comes
  // at 10.
  started.meeting_detector->poll_once();
  EXPECT_FALSE(started.meeting_detector->is_in_meeting());
  m_microphones->set_in_use({"alsa_input.pci-analog"});
  started.meeting_detector->poll_once();
  // The poll with the excluded headset sent nothing, so the first change waiting is the one from
  // the built-in microphone.
  auto received = started.meeting_changes.recv();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(*received.value, MeetingStateChange::Entered);

  auto initialized = logs.find("Meeting detector initialized");
  ASSERT_EQ(initialized.size(), 1u);
  EXPECT_EQ(initialized[0].level, log::Level::Info);
  EXPECT_EQ(initialized[0].field("enabled")->text, "true");
  EXPECT_EQ(initialized[0].field("excluded_microphones")->text, "2");  // the list as configured
  EXPECT_EQ(initialized[0].field("excluded_cameras")->text, "1");
  EXPECT_TRUE(logs.find("Idle detection not available on this platform").empty());
}

TEST_F(PresenceStartupTest, WithoutIdleTimeItRunsWithoutAnIdleMonitor) {
  // A factory that fails is not fatal: the error ends up in one warning and the monitor stays
  // null, so users of the result must check it.
  PresenceStart started = start([] {
    return std::expected<std::unique_ptr<IdleDetector>, std::string>(
        std::unexpected("Cannot open the X display"));
  });
  EXPECT_EQ(started.idle_monitor, nullptr);
  ASSERT_NE(started.meeting_detector, nullptr);
  auto warned = logs.find("Idle detection not available on this platform");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, log::Level::Warn);
  EXPECT_EQ(warned[0].field("error")->text, "Cannot open the X display");
  EXPECT_EQ(logs.find("Meeting detector initialized").size(), 1u);
}

TEST(MeetingDetectorConfigTest, ComesFromTheSwitchAndTheTwoListsWithEachIdOnce) {
  AppSettings settings = AppSettings::defaults();
  EXPECT_EQ(meeting_detector_config_from(settings), MeetingDetectorConfig{});
  settings.meeting_detection_enabled = true;
  settings.excluded_microphones = {"b", "a", "b"};
  settings.excluded_cameras = {"pci0000:00/usb1/1-6"};
  // Given by position: microphones, cameras, then the switch. The list b, a, b becomes the set of
  // a and b, so neither order nor repeats in the settings matter.
  EXPECT_EQ(meeting_detector_config_from(settings),
            (MeetingDetectorConfig{{"a", "b"}, {"pci0000:00/usb1/1-6"}, true}));
}

}  // namespace
}  // namespace halcyra::testing
