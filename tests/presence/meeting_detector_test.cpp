/*
 * Drives the meeting detector with fake devices and a fake clock, and checks the device and
 * diagnostics JSON beside it. A poll refreshes the device lists when they are due, asks the
 * microphones one by one and then the cameras together, and stores the result as a flag. When the
 * flag changes, the change is also sent on a broadcast channel. Most tests set the fakes, call
 * poll_once by hand and then read the flag, the recorded queries or the received changes; one lets
 * the background task do the polling.
 */
#include "presence/meeting_detector.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/log.h"
#include "presence/meeting_diagnostics.h"
#include "support/platform_fakes.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;
using Queries = std::vector<std::string>;

// The order of the devices here is the order in which the tests expect them to be asked. The fakes
// are shared by all detectors a test makes, so their counters and recorded queries carry over from
// one to the next.
class MeetingDetectorTest : public ::testing::Test {
 protected:
  MeetingDetectorTest() {
    m_microphones->set_inputs(std::vector<platform::AudioInput>{{"alsa_input.usb-headset", "Headset", 3},
                                                                {"alsa_input.pci-analog", "Built-in", 1}});
    m_cameras->set_devices({{"pci0000:00/usb1/1-6", "Integrated Camera"}, {"video10", "Virtual"}});
  }

  // Takes the config by value and moves it on; without an argument detection is on and nothing is
  // excluded.
  std::unique_ptr<MeetingDetector> detector(MeetingDetectorConfig config = {.enabled = true}) {
    return std::make_unique<MeetingDetector>(std::move(config), MeetingDevices{m_microphones, m_cameras},
                                             m_clock);
  }

  // Every change received so far.
  static std::vector<MeetingStateChange> drain(Broadcast<MeetingStateChange>::Receiver& receiver) {
    std::vector<MeetingStateChange> changes;
    // Stops at the first result that carries no value, so it does not wait for changes still to
    // come. What it returns is taken off the channel, and a second call shows just what was sent
    // in between.
    for (auto got = receiver.try_recv(); got.has_value(); got = receiver.try_recv()) {
      changes.push_back(*got.value);
    }
    return changes;
  }

  FakeClock m_clock;
  std::shared_ptr<FakeMicrophones> m_microphones = std::make_shared<FakeMicrophones>();
  std::shared_ptr<FakeCameras> m_cameras = std::make_shared<FakeCameras>();
};

// One scan: what is in use, what is excluded, the expected flag, and the exact ids asked in order.
// An empty query list means that kind of device was not asked at all.
struct ScanCase {
  const char* name;
  std::set<std::string> microphones_in_use;
  std::set<std::string> cameras_in_use;
  MeetingDetectorConfig config;
  bool in_meeting;
  Queries microphone_queries;
  Queries camera_queries;
};

// The two kinds stop differently. Microphones are asked singly, so a hit on the headset leaves the
// built-in one unasked. Cameras are passed in one request, so both ids are recorded even when the
// first is in use.
TEST_F(MeetingDetectorTest, ScansMicrophonesThenCamerasAndStopsAtTheFirstInUse) {
  const ScanCase cases[] = {
      {"nothing in use: every device asked once",
       {},
       {},
       {.enabled = true},
       false,
       {"alsa_input.usb-headset", "alsa_input.pci-analog"},
       {"pci0000:00/usb1/1-6", "video10"}},
      {"two microphones and a camera in use: the first microphone settles it",
       {"alsa_input.usb-headset", "alsa_input.pci-analog"},
       {"pci0000:00/usb1/1-6"},
       {.enabled = true},
       true,
       {"alsa_input.usb-headset"},
       {}},
      {"only a camera in use: every microphone is asked first",
       {},
       {"video10"},
       {.enabled = true},
       true,
       {"alsa_input.usb-headset", "alsa_input.pci-analog"},
       {"pci0000:00/usb1/1-6", "video10"}},
      {"both cameras in use: asked together, the first settles it",
       {},
       {"pci0000:00/usb1/1-6", "video10"},
       {.enabled = true},
       true,
       {"alsa_input.usb-headset", "alsa_input.pci-analog"},
       {"pci0000:00/usb1/1-6", "video10"}},
      {"an excluded microphone in use is skipped without asking",
       {"alsa_input.usb-headset"},
       {},
       {.excluded_microphones = {"alsa_input.usb-headset"}, .enabled = true},
       false,
       {"alsa_input.pci-analog"},
       {"pci0000:00/usb1/1-6", "video10"}},
      {"an excluded camera in use is skipped without asking",
       {},
       {"video10"},
       {.excluded_cameras = {"video10"}, .enabled = true},
       false,
       {"alsa_input.usb-headset", "alsa_input.pci-analog"},
       {"pci0000:00/usb1/1-6"}},
      {"exclusions are exact: a different spelling excludes nothing",
       {"alsa_input.usb-headset"},
       {},
       {.excluded_microphones = {"ALSA_INPUT.USB-HEADSET", "unplugged"}, .enabled = true},
       true,
       {"alsa_input.usb-headset"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_microphones->set_in_use(c.microphones_in_use);
    m_cameras->set_in_use(c.cameras_in_use);
    // A new detector for each case starts with the flag off and no device lists, so the result of
    // the case before cannot leak in.
    auto meeting = detector(c.config);
    // The fake counts looks across all cases, so the check below compares the difference.
    int looks = m_cameras->looks();
    meeting->poll_once();
    EXPECT_EQ(meeting->is_in_meeting(), c.in_meeting);
    EXPECT_EQ(m_microphones->take_queries(), c.microphone_queries);
    EXPECT_EQ(m_cameras->take_queries(), c.camera_queries);
    // The cameras that count are asked about together, in one look at the system.
    EXPECT_EQ(m_cameras->looks() - looks, c.camera_queries.empty() ? 0 : 1);
  }
}

TEST_F(MeetingDetectorTest, NoDevicesMeansNoMeeting) {
  m_microphones->set_inputs(std::vector<platform::AudioInput>{});
  m_cameras->set_devices({});
  auto meeting = detector();
  auto changes = meeting->subscribe();
  // Three polls at 0, 10 and 20 seconds: the answer stays "no meeting", so there is no change to
  // send.
  for (int i = 0; i < 3; ++i) {
    meeting->poll_once();
    EXPECT_FALSE(meeting->is_in_meeting());
    m_clock.advance(10s);
  }
  EXPECT_TRUE(drain(changes).empty());
}

TEST_F(MeetingDetectorTest, SendsEachChangeOnceOnTheChannel) {
  auto meeting = detector();
  auto changes = meeting->subscribe();
  meeting->poll_once();  // nothing in use: confirms the initial "not in a meeting"
  m_microphones->set_in_use({"alsa_input.pci-analog"});
  meeting->poll_once();
  meeting->poll_once();  // still in use: nothing new
  m_microphones->set_in_use({});
  m_cameras->set_in_use({"video10"});
  // Between these two polls the microphone was let go and the camera taken. The scan gives a
  // single yes or no, so swapping one device for another is no change.
  meeting->poll_once();  // the camera keeps the meeting going
  m_cameras->set_in_use({});
  meeting->poll_once();
  // Five polls, two changes: the second poll enters, the fifth exits, and the other three find the
  // same state as before.
  EXPECT_EQ(drain(changes), (std::vector{MeetingStateChange::Entered, MeetingStateChange::Exited}));
  EXPECT_EQ(meeting_state_change_name(MeetingStateChange::Entered), "Entered");
  EXPECT_EQ(meeting_state_change_name(MeetingStateChange::Exited), "Exited");
}

TEST_F(MeetingDetectorTest, FlagIsStoredWhenNobodyListens) {
  auto meeting = detector();
  m_microphones->set_in_use({"alsa_input.pci-analog"});
  meeting->poll_once();
  EXPECT_TRUE(meeting->is_in_meeting());
  auto late = meeting->subscribe();
  // A receiver gets only what is sent after it subscribed. A late listener has to read
  // is_in_meeting() to learn the current state.
  EXPECT_EQ(late.try_recv().status, Received<MeetingStateChange>::Status::Empty);
}

TEST_F(MeetingDetectorTest, DeviceListsAreRefreshedOnceAMinute) {
  auto meeting = detector();
  meeting->poll_once();
  EXPECT_EQ(m_microphones->list_calls(), 1);
  EXPECT_EQ(m_cameras->list_calls(), 1);
  // Clears the queries of the first poll, so that the next check sees just those of the second.
  m_microphones->take_queries();

  // A headset plugged in now appears only at the next refresh, a whole minute after the last one.
  m_microphones->set_inputs(std::vector<platform::AudioInput>{{"bluez_input.headset", "Headset", 9}});
  m_microphones->set_in_use({"bluez_input.headset"});
  meeting->update_config({.excluded_cameras = {"video10"}, .enabled = true});  // no refresh either
  // 59.9 seconds after the first listing the old lists still hold; the 100 ms added later make
  // exactly 60, which is already enough for a refresh.
  m_clock.advance(59900ms);
  meeting->poll_once();
  EXPECT_EQ(m_microphones->list_calls(), 1);
  EXPECT_FALSE(meeting->is_in_meeting());
  // The detector still asks the two microphones it knew, so the new headset goes unnoticed
  // although it is in use.
  EXPECT_EQ(m_microphones->take_queries(), (Queries{"alsa_input.usb-headset", "alsa_input.pci-analog"}));

  m_clock.advance(100ms);
  meeting->poll_once();
  EXPECT_EQ(m_microphones->list_calls(), 2);
  EXPECT_EQ(m_cameras->list_calls(), 2);
  EXPECT_TRUE(meeting->is_in_meeting());
  EXPECT_EQ(m_microphones->take_queries(), (Queries{"bluez_input.headset"}));
}

// A failed listing counts as a refresh: it leaves the microphone list empty and is not retried
// until the minute is over. The error does not stop the poll, which goes on to the cameras.
TEST_F(MeetingDetectorTest, FailedMicrophoneListingLeavesNoneForAMinuteButCamerasAreAsked) {
  auto meeting = detector();
  m_microphones->set_inputs(std::unexpected("Timed out waiting for the sound server"));
  m_microphones->set_in_use({"alsa_input.pci-analog"});
  meeting->poll_once();
  EXPECT_FALSE(meeting->is_in_meeting());
  EXPECT_TRUE(m_microphones->take_queries().empty());
  EXPECT_EQ(m_cameras->take_queries(), (Queries{"pci0000:00/usb1/1-6", "video10"}));

  m_microphones->set_inputs(std::vector<platform::AudioInput>{{"alsa_input.pci-analog", "Built-in", 1}});
  // At 30 seconds the sound server would answer again, but the empty list is kept; at 60 it is
  // read anew and the microphone in use is found.
  m_clock.advance(30s);
  meeting->poll_once();
  EXPECT_FALSE(meeting->is_in_meeting());
  m_clock.advance(30s);
  meeting->poll_once();
  EXPECT_TRUE(meeting->is_in_meeting());
}

TEST_F(MeetingDetectorTest, SwitchedOffItAsksNothingAndEndsAMeetingAtTheNextPoll) {
  auto meeting = detector({.enabled = false});
  auto changes = meeting->subscribe();
  // A poll while switched off does not even list the devices.
  meeting->poll_once();
  EXPECT_EQ(m_microphones->list_calls(), 0);
  EXPECT_EQ(m_cameras->list_calls(), 0);

  meeting->update_config({.enabled = true});
  m_microphones->set_in_use({"alsa_input.usb-headset"});
  meeting->poll_once();
  ASSERT_TRUE(meeting->is_in_meeting());

  meeting->update_config({.enabled = false});
  // The answer combines the stored flag with the switch, so callers see the end of the meeting
  // before the channel does.
  EXPECT_FALSE(meeting->is_in_meeting());  // at once, though the stored flag is still set
  m_microphones->take_queries();
  meeting->poll_once();
  meeting->poll_once();
  EXPECT_TRUE(m_microphones->take_queries().empty());
  // The first poll after switching off clears the flag and sends Exited; the second finds it
  // already clear and sends nothing.
  EXPECT_EQ(drain(changes), (std::vector{MeetingStateChange::Entered, MeetingStateChange::Exited}));

  // Off and on again between two polls, with the meeting still going: nothing to announce.
  meeting->update_config({.enabled = true});
  meeting->poll_once();
  // The headset was in use all along, so switching on again announces the meeting a second time.
  EXPECT_EQ(drain(changes), (std::vector{MeetingStateChange::Entered}));
  meeting->update_config({.enabled = false});
  meeting->update_config({.enabled = true});
  // No poll ran while detection was off, so the flag was never cleared and the scan agrees with
  // it.
  meeting->poll_once();
  EXPECT_TRUE(drain(changes).empty());
}

TEST_F(MeetingDetectorTest, PollTaskRunsAtOnceThenEveryTenSeconds) {
  TaskRuntime runtime(1);
  auto meeting =
      MeetingDetector::start({.enabled = true}, MeetingDevices{m_microphones, m_cameras}, runtime, m_clock);
  auto changes = meeting->subscribe();
  // A sleeper on the fake clock means the task has finished its pass and is waiting. The test
  // waits for this before each check, as the polling runs on another thread.
  ASSERT_TRUE(m_clock.wait_for_sleepers(1));  // the first pass ran at once
  EXPECT_EQ(m_microphones->take_queries().size(), 2u);

  m_microphones->set_in_use({"alsa_input.pci-analog"});
  // Nine seconds are too few and one more makes ten, so the pass comes at exactly the interval.
  m_clock.advance(9s);
  ASSERT_TRUE(m_clock.wait_for_sleepers(1));
  EXPECT_TRUE(m_microphones->take_queries().empty());
  m_clock.advance(1s);
  ASSERT_TRUE(m_clock.wait_for_sleepers(1));
  // The microphone in use is second in the list, so both are asked before the scan stops.
  EXPECT_EQ(m_microphones->take_queries().size(), 2u);
  EXPECT_EQ(drain(changes), (std::vector{MeetingStateChange::Entered}));
  // Ends the poll task while the detector, the devices and the clock it uses still exist.
  runtime.shutdown();
}

// A device without a name gets one with a number. For a microphone it is the number that came with
// the input, here 7. For a camera it is not the digit in the id: video2, second in the list,
// becomes "Camera 1".
TEST(MediaDeviceTest, JsonFormAndFallbackNames) {
  FakeMicrophones microphones;
  microphones.set_inputs(std::vector<platform::AudioInput>{{"alsa_input.hdmi", "", 7}});
  FakeCameras cameras;
  cameras.set_devices({{"video0", "Webcam"}, {"video2", ""}});
  auto audio = enumerate_audio_devices(microphones);
  ASSERT_TRUE(audio);
  EXPECT_EQ(json::to_text(*audio),
            R"([{"id":"alsa_input.hdmi","name":"Audio Device 7","deviceType":"microphone"}])");
  EXPECT_EQ(json::to_text(enumerate_video_devices(cameras)),
            R"([{"id":"video0","name":"Webcam","deviceType":"camera"},)"
            R"({"id":"video2","name":"Camera 1","deviceType":"camera"}])");
  microphones.set_inputs(std::unexpected("Failed to connect to the sound server: Connection refused"));
  EXPECT_EQ(enumerate_audio_devices(microphones).error(),
            "Failed to connect to the sound server: Connection refused");
}

TEST(MeetingDiagnosticsTest, JsonForm) {
  MeetingDetectionDiagnostics diagnostics{true, LinuxMeetingDetectionDiagnostics{false, true, true}};
  EXPECT_EQ(
      json::to_text(diagnostics),
      R"({"supported":true,"linux":{"pwDumpAvailable":false,"pactlAvailable":true,"v4l2SysfsAvailable":true}})");
  // Without a Linux record the key stays and its value is null, so a reader can rely on finding
  // it.
  EXPECT_EQ(json::to_text(MeetingDetectionDiagnostics{true, std::nullopt}),
            R"({"supported":true,"linux":null})");
}

}  // namespace
}  // namespace halcyra
