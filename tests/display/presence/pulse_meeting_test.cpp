/*
 * Checks microphone listing and meeting detection against a real sound server that each test
 * starts for itself. The fixture points HOME and XDG_RUNTIME_DIR at a temporary folder and then
 * starts the server, so the queries stay off the user's own session. The tests climb in layers:
 * the microphone queries, the detector polling them, recovery when the server stops and returns,
 * and the registered commands with their JSON replies. Cameras are faked throughout, so only the
 * microphone can cause a meeting.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands.h"
#include "core/managed_state.h"
#include "core/task_runtime.h"
#include "platform/microphones.h"
#include "presence/meeting_commands.h"
#include "presence/meeting_detector.h"
#include "presence/meeting_diagnostics.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/platform_fakes.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using namespace std::chrono_literals;

// The test's own sound server (support/sound_server.h), with a private home and runtime folder.
class PulseMeetingTest : public ::testing::Test {
 protected:
  // The environment already names these two folders, because the members are constructed before
  // SetUp runs. They have to exist by the time the server starts.
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path() / "home");
    std::filesystem::create_directories(m_dir.path() / "run");
    start_server();
  }

  // A failed ASSERT returns from this helper only, not from a test body that calls it, so callers
  // go on to check a query of their own.
  void start_server() {
    auto started = m_server.start();
    ASSERT_TRUE(started) << started.error();
  }

  // Declaration order matters: both variables are built from m_dir's path, and destruction in
  // reverse ends the server first, then restores the scope of the variables, then drops the
  // folder.
  TempDir m_dir;
  ScopedEnv m_home{"HOME", (m_dir.path() / "home").c_str()};
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", (m_dir.path() / "run").c_str()};
  TestSoundServer m_server;
};

TEST_F(PulseMeetingTest, ListsInputsButNotMonitorsOfOutputs) {
  auto microphones = platform::create_pulse_microphones();
  auto inputs = microphones->list();
  ASSERT_TRUE(inputs) << inputs.error();
  // Exactly one entry: an output's monitor in the list would make it two, and the indexing below
  // relies on there being one.
  ASSERT_EQ(inputs->size(), 1u);
  EXPECT_EQ((*inputs)[0].id, "microphone");
  EXPECT_EQ((*inputs)[0].name, "Test-Microphone");
  EXPECT_FALSE(microphones->is_in_use("microphone"));
  // An unknown id counts as not in use; the bool result has no room for an error.
  EXPECT_FALSE(microphones->is_in_use("no-such-source"));
  EXPECT_TRUE(platform::pulse_server_answers());
  EXPECT_TRUE(meeting_detection_diagnostics(*microphones).linux_details->pactl_available);
}

TEST_F(PulseMeetingTest, RecordingStreamMakesAMeetingWithinOnePoll) {
  // Shared, so that the waits below query the same object the detector polls.
  std::shared_ptr<platform::Microphones> microphones = platform::create_pulse_microphones();
  FakeClock clock;
  MeetingDetector detector({.enabled = true}, MeetingDevices{microphones, std::make_shared<FakeCameras>()},
                           clock);
  // Subscribed before the first poll, so a change wrongly sent while idle would be received ahead
  // of Entered and fail the check below.
  auto changes = detector.subscribe();
  detector.poll_once();
  EXPECT_FALSE(detector.is_in_meeting());

  auto recording = ChildProcess::spawn({"parecord", "--device=microphone", "--raw"});
  ASSERT_TRUE(recording) << recording.error();
  // Wait for parecord's stream to be up; then the very next poll must see it.
  ASSERT_TRUE(eventually([&] { return microphones->is_in_use("microphone"); }, 5s));
  // The fake clock moves on by one interval without sleeping, so a detector needing two polls
  // would fail here.
  clock.advance(MeetingDetector::kPollInterval);
  detector.poll_once();
  EXPECT_TRUE(detector.is_in_meeting());
  auto entered = changes.try_recv();
  ASSERT_TRUE(entered.has_value());
  EXPECT_EQ(*entered.value, MeetingStateChange::Entered);

  recording->terminate();
  // The server may drop the stream a moment after the process is told to end; polling sooner could
  // still find the microphone in use.
  ASSERT_TRUE(eventually([&] { return !microphones->is_in_use("microphone"); }, 5s));
  clock.advance(MeetingDetector::kPollInterval);
  detector.poll_once();
  EXPECT_FALSE(detector.is_in_meeting());
  auto exited = changes.try_recv();
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(*exited.value, MeetingStateChange::Exited);
}

TEST_F(PulseMeetingTest, ServerGoneGivesErrorsAndARestartedServerIsFoundAgain) {
  auto microphones = platform::create_pulse_microphones();
  // This first query succeeds while the server runs, so the later failure can only come from
  // stopping it.
  ASSERT_TRUE(microphones->list());

  m_server.stop();
  auto listed = microphones->list();
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().starts_with("Failed to connect to the sound server: ")) << listed.error();
  // Without a server the answer is false, the same as for an idle microphone; only list() tells
  // the two apart.
  EXPECT_FALSE(microphones->is_in_use("microphone"));
  EXPECT_FALSE(platform::pulse_server_answers());

  start_server();
  auto again = microphones->list();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->size(), 1u);

  // A restart between two queries leaves a stale connection behind; the next query still answers.
  m_server.stop();
  start_server();
  auto after_restart = microphones->list();
  ASSERT_TRUE(after_restart) << after_restart.error();
  EXPECT_EQ(after_restart->size(), 1u);
}

TEST_F(PulseMeetingTest, CommandsListTheServersInputsAndRefuseWithoutAServer) {
  MeetingDevices devices{platform::create_pulse_microphones(), std::make_shared<FakeCameras>()};
  ManagedState managed;
  TaskRuntime tasks(1);
  CommandRegistry registry(managed, tasks);
  register_meeting_commands(registry, devices);

  const std::string microphone =
      R"([{"id":"microphone","name":"Test-Microphone","deviceType":"microphone"}])";
  EXPECT_EQ(registry.call("get_available_microphones"), microphone);
  // Microphones come first, then cameras: one microphone and no fake cameras give [[{...}],[]].
  EXPECT_EQ(registry.call("refresh_meeting_devices"), "[" + microphone + ",[]]");
  auto diagnostics = registry.call("get_meeting_detection_diagnostics");
  ASSERT_TRUE(diagnostics) << diagnostics.error();
  EXPECT_NE(diagnostics->find(R"("pactlAvailable":true)"), std::string::npos) << *diagnostics;

  m_server.stop();
  // A failed microphone listing refuses the whole command instead of returning an empty list
  // beside the cameras.
  auto refused = registry.call("refresh_meeting_devices");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to connect to the sound server: ")) << refused.error();
}

}  // namespace
}  // namespace halcyra
