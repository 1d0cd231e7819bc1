// The real program, started by WebKitWebDriver on a private display with a fresh home, driven through
// its web views the way its pages talk to it.

#include <algorithm>
#include <fstream>

#include "core/json/json.h"
#include "e2e/program_fixture.h"
#include "settings/app_settings.h"
#include "settings/settings_manager.h"
#include "shell/geometry.h"

namespace halcyra::e2e {
namespace {

// How a call ended, as one text: its rejection's text, or what it resolved with.
std::string outcome(const CallResult& result) {
  return result ? "resolved with " + result->dump() : result.error();
}

TEST_F(ProgramTest, APageReadsTheDefaultSettingsOfAFirstStart) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));

  auto settings = invoke("get_settings");

  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(*settings, nlohmann::json::parse(json::to_text(AppSettings::defaults())));
  EXPECT_TRUE(std::filesystem::exists(data_dir() / kSettingsFileName));
  EXPECT_EQ(invoke("get_locale"), CallResult(AppSettings::defaults().locale));
}

TEST_F(ProgramTest, CallsThatCannotBeServedAreRefusedWithTheirExactReasons) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));

  EXPECT_EQ(outcome(invoke("postpone_break", {{"seconds", "60"}})),
            "invalid args `seconds` for command `postpone_break`: invalid type: string \"60\", expected u32");
  EXPECT_EQ(outcome(invoke("set_windows_startup_task_enabled", {{"enabled", true}})),
            "Startup tasks are only supported on Windows");
  EXPECT_EQ(outcome(invoke("debug_move_mini_panel_top_right")),
            "Command debug_move_mini_panel_top_right not found");
  EXPECT_EQ(outcome(invoke("Get_settings")), "Command Get_settings not found");
  // A window-shell command that no window is granted.
  EXPECT_EQ(outcome(invoke("plugin:window|set_position", {{"label", "settings"}})),
            "Command plugin:window|set_position not allowed by ACL");
  EXPECT_EQ(invoke("get_platform_flags").value().at("isLinux"), true);
}

TEST_F(ProgramTest, TheTimerOfAnOnboardedUserReachesAListeningPage) {
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));

  auto update = session().execute_async(R"(
    const done = arguments[arguments.length - 1];
    window.__HALCYRA_SHELL__.event.listen('timer-update', (event) => done(event.payload));)");

  ASSERT_TRUE(update.has_value()) << update.error();
  EXPECT_EQ(update->at("state"), "working");
  EXPECT_EQ(update->at("totalSeconds"), 1500);
  auto state = invoke("get_timer_state");
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(state->at("state"), "working");
}

TEST_F(ProgramTest, APageCannotBeNavigatedToAnotherOrigin) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  ASSERT_TRUE(session().execute("window.__marker = 'still here'; return true;").has_value());

  // The driver waits for a page that never comes; it need not wait long.
  ASSERT_TRUE(session().set_page_load_timeout(std::chrono::seconds(2)).has_value());
  (void)session().navigate("https://example.com/");
  (void)session().execute("location.href = 'file:///etc/hostname'; return true;");

  EXPECT_EQ(session().current_url(), DriverResult("halcyra://localhost/settings"));
  EXPECT_EQ(session().execute("return window.__marker;"), DriverResult("still here"));
}

TEST_F(ProgramTest, TheOnboardingWindowRefusesACloseRequestAndAsksItsPage) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("onboarding"));

  auto asked = session().execute_async(R"(
    const done = arguments[arguments.length - 1];
    const shell = window.__HALCYRA_SHELL__;
    shell.event.listen('onboarding-close-requested', (event) => done({payload: event.payload})).then(
        () => shell.window.getCurrentWindow().close());)");

  ASSERT_TRUE(asked.has_value()) << asked.error();
  EXPECT_EQ(*asked, (nlohmann::json{{"payload", nullptr}}));
  EXPECT_TRUE(session().switch_to_label("onboarding"));
  EXPECT_EQ(session().execute("return document.visibilityState;"), DriverResult("visible"));
}

// One data folder has one running copy, whatever the environment of each launch: a second copy started
// without a runtime folder (as su, ssh and cron start programs) ends at once, touches none of the first
// copy's files, and brings up the first copy's settings window. No tray host runs here, so that window is
// the user's way in.
TEST_F(ProgramTest, ASecondLaunchBringsUpTheRunningCopysSettingsWindow) {
  // Onboarding done: while the wizard runs, a second launch brings the wizard forward instead.
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  const auto first = program_pid();
  ASSERT_TRUE(first.has_value());
  const auto visibility = [&] { return session().execute("return document.visibilityState;"); };
  ASSERT_EQ(visibility(), DriverResult("hidden"));
  const std::string settings = read_all(data_dir() / kSettingsFileName);
  const std::string statistics = read_all(data_dir() / "statistics.json");
  ASSERT_FALSE(settings.empty());

  DirectRun second;
  {
    ScopedEnv no_runtime_folder("XDG_RUNTIME_DIR", nullptr);
    second = run_directly({"--minimized"}, std::chrono::seconds(10));
  }

  EXPECT_EQ(second.status, 0) << second.standard_error;
  EXPECT_TRUE(wait_until([&] { return visibility() == DriverResult("visible"); }, std::chrono::seconds(5)));
  EXPECT_EQ(program_pid(), first);
  EXPECT_TRUE(invoke("get_timer_state").has_value());
  EXPECT_EQ(read_all(data_dir() / kSettingsFileName), settings);
  EXPECT_EQ(read_all(data_dir() / "statistics.json"), statistics);
}

// A lock that cannot be taken for any reason but a running copy ends the start before anything is read or
// written: two copies on one data folder would overwrite each other's settings and statistics.
TEST_F(ProgramTest, ALockThatCannotBeTakenEndsStartUpWithStatus101) {
  std::filesystem::create_directories(data_dir());
  const auto lock = data_dir() / "instance.lock";
  std::filesystem::create_symlink(home() / "elsewhere.lock", lock);

  const DirectRun run = run_directly({}, std::chrono::seconds(10));

  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(
      run.standard_error.ends_with("Failed to run Halcyra: Cannot lock the data folder for this copy: "
                                   "Cannot open " +
                                   lock.string() + ": Too many levels of symbolic links (os error 40)\n"))
      << run.standard_error;
  EXPECT_FALSE(std::filesystem::exists(data_dir() / kSettingsFileName));
  EXPECT_FALSE(std::filesystem::exists(home() / "elsewhere.lock"));
}

TEST_F(ProgramTest, ScreensWithoutANameAndTheRecordsOfScreensPermissionAndSettingsReadPlainly) {
  ScopedEnv filter("HALCYRA_LOG", "halcyra=debug,halcyra_lib=debug");
  ScopedEnv two_unnamed_screens(kMonitorLayoutVariable, "960x1080+0+0;960x1080+960+0");
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));

  const auto monitors = invoke("get_monitors");
  ASSERT_TRUE(monitors.has_value()) << monitors.error();
  ASSERT_EQ(monitors->size(), 2u);
  for (const auto& monitor : *monitors) {
    EXPECT_EQ(monitor.at("name"), "Unknown");
  }
  ASSERT_TRUE(invoke("hide_break_overlay_preview").has_value());
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  ASSERT_TRUE(invoke("update_settings", {{"newSettings", *settings}}).has_value());

  // The start of the work period closes the break windows; the other records follow the calls above.
  const std::pair<std::string, std::string> records[] = {
      {"Notification permission request complete", R"( state="granted")"},
      {"Closing break overlay windows (native)", " monitors=2"},
      {"Hiding break overlay preview (native)", " monitors=2"},
      // The settings' properties in the order they are listed in, the common ones after them.
      {R"(Analytics event (local log) event="settings_update")",
       R"( properties="{\"work_duration_minutes\":25,\"short_break_minutes\":5,)"},
  };
  std::string output;
  const auto line_of = [&](const std::string& message) {
    const auto at = output.find(message);
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
  };
  wait_until([&] {
    output = program_output();
    return std::ranges::all_of(records, [&](const auto& record) { return !line_of(record.first).empty(); });
  });
  for (const auto& [message, field] : records) {
    SCOPED_TRACE(message);
    EXPECT_NE(line_of(message).find(field), std::string::npos) << line_of(message);
  }
}

TEST_F(ProgramTest, ProcessControlEndsTheProgramWithStatus0) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("onboarding"));

  (void)session().execute("window.__HALCYRA_SHELL__.process.exit(0); return true;");

  EXPECT_EQ(wait_for_exit(), 0);
}

TEST_F(ProgramTest, PagesGetTheAnalyticsIdentityAndTheLogFileIsWrittenOutAtExit) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("onboarding"));

  const auto id = invoke("get_analytics_id");
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(id->get<std::string>().size(), 64u);
  EXPECT_EQ(invoke("get_analytics_id"), id);
  const auto metadata = invoke("get_analytics_metadata");
  ASSERT_TRUE(metadata.has_value()) << metadata.error();
  EXPECT_EQ(metadata->at("app_version"), "1.0.3");
  EXPECT_EQ(metadata->at("os"), "linux");
  EXPECT_EQ(metadata->at("platform"), "halcyra-shell");
  EXPECT_EQ(metadata->at("distribution_channel"), "direct");
  // Without a DSN there is no client, and the test command still answers null.
  EXPECT_EQ(invoke("test_sentry_error"), CallResult(nullptr));

  (void)session().execute("window.__HALCYRA_SHELL__.process.exit(0); return true;");
  ASSERT_EQ(wait_for_exit(), 0);

  const auto logs = data_dir().parent_path().parent_path() / "state/org.halcyra.Halcyra/logs";
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("org_halcyra_Halcyra.log.20"));
    std::ifstream file(entry.path());
    text += std::string(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_NE(text.find("\"fields\":{\"message\":\"Sentry test error triggered from "
                      "backend\"},\"target\":\"halcyra_lib\"}"),
            std::string::npos)
      << text;
}

TEST_F(ProgramTest, AnUnreadableSettingsFileEndsStartUpWithStatus101AndItsReason) {
  write_settings_file("{\"workDurationMinutes\": 25,");
  const std::string reason = SettingsManager::create(data_dir()).error();

  const DirectRun run = run_directly();

  EXPECT_EQ(run.status, 101);
  const std::string expected =
      "Failed to set up Halcyra: Failed to initialize settings manager: " + reason + "\n";
  EXPECT_TRUE(run.standard_error.ends_with(expected)) << run.standard_error;
  // The file is left as it was for the user to mend.
  std::ifstream file(data_dir() / kSettingsFileName);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{\"workDurationMinutes\": 25,");
}

}  // namespace
}  // namespace halcyra::e2e
