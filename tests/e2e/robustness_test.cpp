// The real program facing what a desktop throws at it: damaged files, a notification server that takes
// its bus name and never answers, an update server that never answers, and the signals of a session's
// end.

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/program_fixture.h"
#include "settings/app_settings.h"
#include "settings/settings_manager.h"
#include "support/child_process.h"
#include "support/silent_server.h"
#include "support/sound_server.h"

namespace halcyra::e2e {
namespace {

using namespace std::chrono_literals;

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Owns "org.freedesktop.Notifications" on the session bus and swallows every call to it without an
// answer, as a hung notification daemon does: a caller that waits for it waits for the bus's time-out.
class SilentNotificationServer {
 public:
  SilentNotificationServer() {
    GError* error = nullptr;
    m_connection = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (m_connection == nullptr) {
      m_failure = error != nullptr ? error->message : "no session bus";
      g_clear_error(&error);
      return;
    }
    g_dbus_connection_add_filter(m_connection, &SilentNotificationServer::swallow, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
      m_failure = error != nullptr ? error->message : "RequestName failed";
      g_clear_error(&error);
      return;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1) {
      m_failure = "another notification server owns the name";
    }
  }
  ~SilentNotificationServer() {
    if (m_connection != nullptr) {
      g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
      g_object_unref(m_connection);
    }
  }

  const std::string& failure() const { return m_failure; }
  int calls() const { return m_calls.load(); }

 private:
  static GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.Notifications") == 0) {
      ++static_cast<SilentNotificationServer*>(data)->m_calls;
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }

  GDBusConnection* m_connection = nullptr;
  std::string m_failure;
  std::atomic<int> m_calls{0};
};

TEST_F(ProgramTest, ADamagedStatisticsFileIsKeptAndTheTimerRuns) {
  write_onboarded_settings();
  constexpr std::string_view torn = R"({"breaks":{"history":[)";
  std::ofstream(data_dir() / "statistics.json") << torn;

  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));

  auto state = invoke("get_timer_state");
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(state->at("state"), "working");
  EXPECT_EQ(state->at("totalSeconds"), 1500);
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
    if (entry.path().filename().string().starts_with("statistics.damaged-")) {
      kept.push_back(entry.path());
    }
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_whole(kept.front()), torn);
  EXPECT_EQ(invoke("get_statistics").value().at("breaks").at("history"), nlohmann::json::array());
}

TEST_F(ProgramTest, ASettingsFileThatIsNotUtf8EndsStartUpWithStatus101) {
  const std::string text = std::string(R"({"workDurationMinutes": 25, "theme": "for)") + '\xff' + "est\"}";
  write_settings_file(text);

  const DirectRun run = run_directly();

  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(
      run.standard_error.ends_with("Failed to set up Halcyra: Failed to initialize settings manager: "
                                   "Invalid or incomplete multibyte or wide character (os error 84)\n"))
      << run.standard_error;
  EXPECT_EQ(read_whole(data_dir() / kSettingsFileName), text);
}

// A settings file that is a named pipe is never waited on: the start ends at once with its reason, and
// the next start is not taken for a second launch.
TEST_F(ProgramTest, ASettingsFileThatIsANamedPipeEndsStartUpWithStatus101) {
  std::filesystem::create_directories(data_dir());
  ASSERT_EQ(::mkfifo((data_dir() / kSettingsFileName).c_str(), 0600), 0);

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    const DirectRun run = run_directly({}, std::chrono::seconds(10));
    EXPECT_EQ(run.status, 101);
    EXPECT_TRUE(run.standard_error.ends_with(
        "Failed to set up Halcyra: Failed to initialize settings manager: Not a regular file\n"))
        << run.standard_error;
  }
}

TEST_F(ProgramTest, TheSignalsOfASessionsEndQuitInOrderWithStatus0) {
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  ASSERT_TRUE(invoke("get_timer_state").has_value());
  const auto pid = program_pid();
  ASSERT_TRUE(pid.has_value());

  ASSERT_EQ(::kill(*pid, SIGTERM), 0);

  EXPECT_EQ(wait_for_exit(), 0);
  const std::string output = program_output();
  EXPECT_NE(output.find("Quit signal received signal=\"SIGTERM\""), std::string::npos) << output;
  EXPECT_NE(output.find("Quitting application exit_source=\"signal\""), std::string::npos) << output;
  // The log file's queue was written out before the process ended, up to the quit's own line.
  std::string file_text;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir().parent_path().parent_path() /
                                                               "state/org.halcyra.Halcyra/logs")) {
    file_text += read_whole(entry.path());
  }
  EXPECT_NE(file_text.find("{\"message\":\"Quitting application\",\"exit_source\":\"signal\"}"),
            std::string::npos)
      << file_text;
}

// The test's own sound server (support/sound_server.h), so that recording from its microphone starts a
// meeting; the program finds it through PULSE_SERVER.
class MeetingProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    auto started = m_sound.start();
    ASSERT_TRUE(started) << started.error();
  }

  TestSoundServer m_sound;
};

TEST_F(MeetingProgramTest, AHungNotificationServerDoesNotStallCommandsWhenAMeetingStarts) {
  SilentNotificationServer notifications;
  ASSERT_EQ(notifications.failure(), "");
  AppSettings settings = AppSettings::defaults();
  settings.onboarding_completed = true;
  settings.autostart_enabled = false;
  settings.meeting_detection_enabled = true;
  std::filesystem::create_directories(data_dir());
  ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));

  auto recording = ChildProcess::spawn({"parecord", "--device=microphone", "--raw"});
  ASSERT_TRUE(recording) << recording.error();
  // The detector polls every 10 seconds; its "meeting started" notice then goes to the silent server.
  ASSERT_TRUE(wait_until([&] { return notifications.calls() > 0; }, 30s)) << program_output();

  for (int call = 0; call < 3; ++call) {
    const auto started = std::chrono::steady_clock::now();
    auto state = invoke("get_timer_state");
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_EQ(state->at("state"), "working");
    EXPECT_LT(took, 1s) << "call " << call << " took "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

TEST_F(ProgramTest, ASignalEndsTheProgramAtOnceWhileAnUpdateCheckWaitsForAServerThatNeverAnswers) {
  SilentServer server;
  ScopedEnv endpoint("HALCYRA_TEST_UPDATE_ENDPOINT", (server.base_url() + "/updates/latest.json").c_str());
  set_program(HALCYRA_E2E_PROGRAM);
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  // The check would wait 30 s for its answer; the page does not wait for it here.
  ASSERT_TRUE(session()
                  .execute("window.__HALCYRA_IPC__.invoke('check_update_with_logging', {}).catch(() => {});"
                           "return null;")
                  .has_value());
  ASSERT_TRUE(server.wait_for_connection());
  const auto pid = program_pid();
  ASSERT_TRUE(pid.has_value());

  ASSERT_EQ(::kill(*pid, SIGTERM), 0);

  // Well within the check's own limits: the check is abandoned, not waited for.
  EXPECT_EQ(wait_for_exit(5s), 0);
  EXPECT_NE(program_output().find("Quitting application exit_source=\"signal\""), std::string::npos)
      << program_output();
  // The single-instance lock went with it: the user's next start is a program of its own.
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  EXPECT_TRUE(invoke("get_timer_state").has_value());
}

}  // namespace
}  // namespace halcyra::e2e
