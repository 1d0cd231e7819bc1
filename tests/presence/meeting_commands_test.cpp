/*
 * Checks the commands through which the rest of the program asks about meetings: the meeting flag,
 * the device lists and the diagnostics. Calls go through a real CommandRegistry and a real
 * MeetingDetector, while the microphones and cameras are fakes, so a test sets the fakes, calls a
 * command by name and compares the JSON text or the refusal. In the fixture the detector and the
 * commands share the same fakes. One test instead builds separate device sets to show that a stuck
 * detector query does not hold up a command.
 */
#include "presence/meeting_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/commands.h"
#include "core/managed_state.h"
#include "core/task_runtime.h"
#include "presence/presence_state.h"
#include "support/platform_fakes.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

// A call that unexpectedly succeeds comes back as a marked text holding the reply, so the
// comparison fails and shows what was answered instead of reading an error that is not there.
std::string refusal(const CommandReply& reply) {
  return reply ? "<no refusal: " + *reply + ">" : reply.error();
}

// The order of the members matters: the registry is built from managed and tasks, so it is
// declared after them and destroyed before them.
class MeetingCommandsTest : public ::testing::Test {
 protected:
  MeetingCommandsTest() {
    m_microphones->set_inputs(std::vector<platform::AudioInput>{{"alsa_input.usb-headset", "Headset", 3},
                                                                {"alsa_input.hdmi", "", 7}});
    m_cameras->set_devices({{"pci0000:00/usb1/1-6", "Integrated Camera"}});
    // The headset is excluded for the detector, yet the device lists must still name it; this is
    // what lets the list test tell the two apart.
    app->meeting_detector = std::make_shared<MeetingDetector>(
        MeetingDetectorConfig{.excluded_microphones = {"alsa_input.usb-headset"}, .enabled = true},
        devices());
    managed.manage(app);
    register_meeting_commands(registry, devices());
  }

  MeetingDevices devices() const { return {m_microphones, m_cameras}; }

  std::shared_ptr<FakeMicrophones> m_microphones = std::make_shared<FakeMicrophones>();
  std::shared_ptr<FakeCameras> m_cameras = std::make_shared<FakeCameras>();
  std::shared_ptr<PresenceState> app = std::make_shared<PresenceState>();
  ManagedState managed;
  TaskRuntime tasks{1};
  CommandRegistry registry{managed, tasks};
};

// The second microphone has an empty name, so its expected name is made from the number 7 it was
// given in the constructor.
constexpr const char* kMicrophonesJson =
    R"([{"id":"alsa_input.usb-headset","name":"Headset","deviceType":"microphone"},)"
    R"({"id":"alsa_input.hdmi","name":"Audio Device 7","deviceType":"microphone"}])";
constexpr const char* kCamerasJson =
    R"([{"id":"pci0000:00/usb1/1-6","name":"Integrated Camera","deviceType":"camera"}])";

TEST_F(MeetingCommandsTest, FiveCommandsOnTheMainThread) {
  EXPECT_EQ(registry.size(), 5u);
  for (const char* name : {"is_in_meeting", "get_available_microphones", "get_available_cameras",
                           "refresh_meeting_devices", "get_meeting_detection_diagnostics"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(registry.thread_of(name), CommandThread::Main);
  }
}

TEST_F(MeetingCommandsTest, DeviceListsNameEveryDeviceExcludedOrNot) {
  EXPECT_EQ(registry.call("get_available_microphones"), kMicrophonesJson);
  EXPECT_EQ(registry.call("get_available_cameras"), kCamerasJson);
  EXPECT_EQ(registry.call("refresh_meeting_devices"), fmt::format("[{},{}]", kMicrophonesJson, kCamerasJson));
  // Each call reads the devices afresh.
  EXPECT_EQ(m_microphones->list_calls(), 2);
  // Two for each kind: one from its own list command and one from the refresh, which reads both.
  EXPECT_EQ(m_cameras->list_calls(), 2);

  m_cameras->set_devices({});
  EXPECT_EQ(registry.call("get_available_cameras"), "[]");
}

// The detector's poll may sit in a slow sound-server query holding its backend's lock; the commands run
// on the main thread and must not wait behind it, so they get backends of their own.
TEST(MeetingDeviceUsersTest, CommandsNeverWaitBehindTheDetectorsPoll) {
  // Keeps each microphone fake the factory makes, in order, so the test can hold the detector's
  // one and leave the other free.
  std::vector<std::shared_ptr<FakeMicrophones>> made;
  MeetingDeviceUsers users = meeting_device_users([&] {
    auto microphones = std::make_shared<FakeMicrophones>();
    microphones->set_inputs(std::vector<platform::AudioInput>{{"alsa_input.usb-headset", "Headset", 3}});
    made.push_back(microphones);
    return MeetingDevices{microphones, std::make_shared<FakeCameras>()};
  });
  // Two calls of the factory mean two independent sets of devices; the first goes to the detector.
  ASSERT_EQ(made.size(), 2u);
  auto& detector_microphones = made.front();
  ASSERT_EQ(users.detector.microphones, detector_microphones);

  MeetingDetector detector(MeetingDetectorConfig{.enabled = true}, users.detector);
  detector_microphones->hold();
  std::atomic<bool> poll_done{false};
  std::jthread poll([&] {
    detector.poll_once();
    poll_done = true;
  });
  // Without this wait the command could run before the poll reached its query, and the test would
  // pass without proving anything.
  ASSERT_TRUE(detector_microphones->wait_until_a_query_is_held());

  ManagedState managed;
  TaskRuntime tasks{1};
  CommandRegistry registry{managed, tasks};
  register_meeting_commands(registry, users.commands);
  EXPECT_EQ(registry.call("get_available_microphones"),
            R"([{"id":"alsa_input.usb-headset","name":"Headset","deviceType":"microphone"}])");
  // The flag is set after poll_once returns, so false here shows that the command answered while
  // the query was still held.
  EXPECT_FALSE(poll_done) << "the command waited for the detector's query";

  // The poll thread is joined when it leaves scope, and it can finish only after the held query is
  // let go.
  detector_microphones->release();
}

TEST_F(MeetingCommandsTest, AMicrophoneListThatCannotBeReadIsTheRefusal) {
  m_microphones->set_inputs(std::unexpected("Failed to connect to the sound server: Connection refused"));
  EXPECT_EQ(refusal(registry.call("get_available_microphones")),
            "Failed to connect to the sound server: Connection refused");
  EXPECT_EQ(refusal(registry.call("refresh_meeting_devices")),
            "Failed to connect to the sound server: Connection refused");
  EXPECT_EQ(m_cameras->list_calls(), 0);  // no camera list once the microphones failed
}

TEST_F(MeetingCommandsTest, InMeetingAnswersTheDetectorsFlagWhileDetectionIsOn) {
  EXPECT_EQ(registry.call("is_in_meeting"), "false");
  m_cameras->set_in_use({"pci0000:00/usb1/1-6"});
  // The command reads the stored flag and does not scan, so the camera counts only after a poll.
  app->meeting_detector->poll_once();
  EXPECT_EQ(registry.call("is_in_meeting"), "true");
  // The switch takes effect without another poll.
  app->meeting_detector->update_config({.enabled = false});
  EXPECT_EQ(registry.call("is_in_meeting"), "false");
}

TEST_F(MeetingCommandsTest, InMeetingNeedsTheApplicationState) {
  // Two stages are refused with different texts: first no PresenceState is managed at all, then
  // one is managed whose meeting_detector was never set.
  ManagedState empty;
  CommandRegistry bare(empty, tasks);
  register_meeting_commands(bare, devices());
  EXPECT_EQ(refusal(bare.call("is_in_meeting")),
            "the application state is not available yet for command `is_in_meeting`");
  empty.manage(std::make_shared<PresenceState>());
  EXPECT_EQ(refusal(bare.call("is_in_meeting")),
            "the meeting detector is not available for command `is_in_meeting`");
}

// Without a PipeWire socket: supported, with the Linux record filled; the sound server's answer is the
// microphone backend's.
TEST_F(MeetingCommandsTest, DiagnosticsDescribeThisMachine) {
  // Points the PipeWire lookup at a fresh directory, so a sound server running on the test machine
  // cannot turn pwDumpAvailable to true.
  TempDir runtime;
  ScopedEnv xdg_runtime("XDG_RUNTIME_DIR", runtime.path().c_str());
  ScopedEnv pipewire_remote("PIPEWIRE_REMOTE", nullptr);
  ScopedEnv pipewire_runtime("PIPEWIRE_RUNTIME_DIR", nullptr);
  // Whether this directory exists depends on the machine, so the expected text is built from what
  // is found here.
  bool v4l2 = std::filesystem::is_directory("/sys/class/video4linux");
  for (bool answers : {false, true}) {
    m_microphones->set_server_answers(answers);
    EXPECT_EQ(registry.call("get_meeting_detection_diagnostics"),
              fmt::format(R"({{"supported":true,"linux":{{"pwDumpAvailable":false,"pactlAvailable":{},)"
                          R"("v4l2SysfsAvailable":{}}}}})",
                          answers, v4l2));
  }
}

}  // namespace
}  // namespace halcyra
