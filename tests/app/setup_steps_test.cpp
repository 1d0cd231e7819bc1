/*
 * Runs the start-up sequence in run_setup_steps against a recording desktop host and fake devices,
 * then checks the desktop calls and their order, the managed state, the data folder, the usage
 * events and the log. A fixture test first sets the host's answers or puts files in the data
 * folder, then calls run_steps and reads what was left behind. The host, the managed state and the
 * events live as long as the fixture, so a test that runs the steps more than once has to clear
 * the recorded calls itself. The closing test checks is_first_launch on its own, against a bare
 * folder.
 */
#include "app/setup_steps.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app_fakes.h"
#include "core/log.h"
#include "engine/break_scheduler.h"
#include "presence/presence_fakes.h"
#include "presentation/overlay_control.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"
#include "support/eventually.h"
#include "support/platform_fakes.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using app_fakes::RecordingTimerHost;

// Records the desktop calls of the set-up steps in order, with answers the test sets.
class RecordingSetupHost final : public SetupHost {
 public:
  // The parameter has the same name as the member: the name outside the parentheses is the member,
  // the one inside is the parameter, which is moved from. Code added to the body would see the
  // emptied parameter, not the member.
  explicit RecordingSetupHost(std::filesystem::path data_dir) : data_dir(std::move(data_dir)) {}

  std::expected<std::filesystem::path, std::string> app_data_dir() override {
    calls.push_back("app_data_dir");
    // The call is recorded before the error is looked at, so a failed lookup still appears in
    // calls. The tests of a failed start rely on that when they expect "app_data_dir" as the sole
    // entry.
    if (data_dir_error) {
      return std::unexpected(*data_dir_error);
    }
    return data_dir;
  }
  std::expected<void, std::string> enable_launch_at_login() override {
    calls.push_back("enable_launch_at_login");
    // Enabling and disabling share one answer, so a test need not know which of the two the
    // settings will lead to.
    return launch_at_login_result;
  }
  std::expected<void, std::string> disable_launch_at_login() override {
    calls.push_back("disable_launch_at_login");
    return launch_at_login_result;
  }
  void request_notification_permission() override { calls.push_back("request_notification_permission"); }
  void sync_mini_panel_window(const AppSettings& settings) override {
    // Just the one setting that matters is put into the text, so a test can compare the whole call
    // list as plain strings.
    calls.push_back(std::string("sync_mini_panel_window ") + (settings.mini_panel_enabled ? "on" : "off"));
  }
  std::expected<void, std::string> open_onboarding_window(const WindowDescription& window) override {
    calls.push_back("open_onboarding_window " + window.label);
    // Kept even when the answer is an error, so the description can be read whatever
    // onboarding_result says.
    onboarding = window;
    return onboarding_result;
  }
  std::expected<void, std::string> setup_tray() override {
    calls.push_back("setup_tray");
    return tray_result;
  }
  void start_tray_retry() override { calls.push_back("start_tray_retry"); }
  void register_global_shortcuts(const AppSettings& settings) override {
    calls.push_back(std::string("register_global_shortcuts ") + (settings.shortcuts_enabled ? "on" : "off"));
  }

  std::filesystem::path data_dir;
  std::optional<std::string> data_dir_error;
  // A default-constructed expected<void, ...> holds success, so a test sets just the results that
  // it wants to fail.
  std::expected<void, std::string> launch_at_login_result;
  std::expected<void, std::string> onboarding_result;
  std::expected<void, std::string> tray_result;
  std::vector<std::string> calls;
  std::optional<WindowDescription> onboarding;
};

class SetupStepsTest : public ::testing::Test {
 protected:
  // The tasks are stopped here because members are destroyed in reverse order of declaration.
  // Without this call, milestones, the cameras, the microphones and the events would go before the
  // runtime, while tasks begun by the steps could still be using them.
  ~SetupStepsTest() override { tasks.shutdown(); }

  // Gathers the fixture's parts afresh on each call, so a test can replace idle_factory or change
  // the host's answers right up to this point. What earlier calls left in managed, host and events
  // is still there on a second call.
  std::expected<void, std::string> run_steps() {
    SetupServices services{
        host,         managed,    tasks, clock, events, notifications, MeetingDevices{microphones, cameras},
        idle_factory, &milestones};
    return run_setup_steps(services);
  }

  // A settings file as an earlier run would have left it, with `edit` applied to the defaults.
  void write_settings(const std::function<void(AppSettings&)>& edit) {
    AppSettings settings = AppSettings::defaults();
    edit(settings);
    // A failed ASSERT here returns from this helper alone and the test carries on, though it is
    // marked as failed. The data folder need not exist beforehand: the test of a completed
    // onboarding calls this on a fresh TempDir, so saving has to make the folder.
    ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  }

  void write_file(std::string_view name, std::string_view text) {
    // Does nothing when the folder is already there. Without it the stream below would fail to
    // open and drop the text without any report.
    std::filesystem::create_directories(data_dir());
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the caller's next line runs.
    std::ofstream(data_dir() / name) << text;
  }

  // Has to name the same folder as the one given to host below. It is a subfolder that the fixture
  // does not make, so a first start finds no folder at all, and the link test can use a sibling of
  // it as its missing target.
  std::filesystem::path data_dir() const { return dir.path() / "data"; }

  std::vector<std::string> usage_event_names() const {
    std::vector<std::string> names;
    for (const auto& event : events->events()) {
      names.push_back(event.name);
    }
    return names;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  log::Capture logs;
  TempDir dir;
  FakeClock clock;
  // Uses dir, so it must stay declared after it: members are initialised in the order of their
  // declaration.
  RecordingSetupHost host{dir.path() / "data"};
  ManagedState managed;
  TaskRuntime tasks{2};
  std::shared_ptr<RecordingTimerHost> events = std::make_shared<RecordingTimerHost>();
  std::shared_ptr<testing::RecordingNotifications> notifications =
      std::make_shared<testing::RecordingNotifications>();
  std::shared_ptr<FakeMicrophones> microphones = std::make_shared<FakeMicrophones>();
  std::shared_ptr<FakeCameras> cameras = std::make_shared<FakeCameras>();
  // Start-up takes a factory instead of a detector, which lets a test make the creation itself
  // fail. This default one succeeds with a fake detector.
  IdleDetectorFactory idle_factory = [] {
    return std::expected<std::unique_ptr<IdleDetector>, std::string>(
        std::make_unique<testing::FakeIdleDetector>());
  };
  MilestoneFlags milestones;
};

// With no data folder the steps work from the default settings, and the call list shows what those
// are: launch at login on, shortcuts off, onboarding not yet done. The mini panel is not synced on
// this path; the onboarding window is opened in its place.
TEST_F(SetupStepsTest, AFirstStartWritesTheDefaultsOpensOnboardingAndLeavesTheTimerIdle) {
  ASSERT_TRUE(run_steps().has_value());

  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"app_data_dir", "enable_launch_at_login",
                                      "request_notification_permission", "setup_tray",
                                      "open_onboarding_window onboarding", "register_global_shortcuts off"}));
  ASSERT_TRUE(host.onboarding.has_value());
  const WindowDescription& window = *host.onboarding;
  EXPECT_EQ(window.route, "/onboarding");
  EXPECT_EQ(window.title, "Welcome to Halcyra");
  EXPECT_EQ(window.inner_size.width, 800);
  EXPECT_EQ(window.inner_size.height, 680);
  EXPECT_TRUE(window.centred && window.resizable && window.visible && window.decorations && window.focus);
  EXPECT_FALSE(window.always_on_top);

  EXPECT_TRUE(std::filesystem::exists(data_dir() / kSettingsFileName));
  // Guards the indexing below, which would be undefined on an empty list.
  ASSERT_FALSE(events->events().empty());
  EXPECT_EQ(events->events()[0].name, "app_session_started");
  EXPECT_EQ(events->events()[0].properties,
            (nlohmann::json{{"is_first_launch", true}, {"autostart_enabled", true}}));
  auto state = managed.try_get<AppState>();
  ASSERT_NE(state, nullptr);
  // Idle is the point of the test: the first work period must not run while the user is still in
  // onboarding.
  EXPECT_EQ(state->scheduler->get_state().state, BreakState::Idle);
  // Each module's commands find their view of the same record.
  EXPECT_EQ(managed.try_get<EngineState>().get(), static_cast<EngineState*>(state.get()));
  EXPECT_EQ(managed.try_get<StatisticsState>().get(), static_cast<StatisticsState*>(state.get()));
  EXPECT_EQ(managed.try_get<PresenceState>().get(), static_cast<PresenceState*>(state.get()));
  EXPECT_EQ(logs.find("New user detected, showing onboarding window").size(), 1u);
  EXPECT_EQ(logs.find("Onboarding window created, timer will start after onboarding completes").size(), 1u);
}

// Follows stored settings through to their effects: the flags choose the desktop calls, and the
// durations reach the scheduler's state and configuration.
TEST_F(SetupStepsTest, ACompletedOnboardingStartsTheFirstWorkPeriodFromTheStoredSettings) {
  write_settings([](AppSettings& settings) {
    settings.onboarding_completed = true;
    settings.autostart_enabled = false;
    settings.mini_panel_enabled = true;
    settings.work_duration_minutes = 50;
    settings.breaks_until_long = 2;
    settings.working_hours.enabled = true;
  });

  ASSERT_TRUE(run_steps().has_value());

  // Launch at login is switched off by an explicit call, not by leaving out the enabling one.
  // Since onboarding is completed, the mini panel is synced at the place where a first start opens
  // the onboarding window.
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "app_data_dir", "disable_launch_at_login", "request_notification_permission",
                            "setup_tray", "sync_mini_panel_window on", "register_global_shortcuts off"}));
  EXPECT_EQ(events->events()[0].properties,
            (nlohmann::json{{"is_first_launch", false}, {"autostart_enabled", false}}));
  auto state = managed.try_get<AppState>();
  ASSERT_NE(state, nullptr);
  const TimerState timer = state->scheduler->get_state();
  EXPECT_EQ(timer.state, BreakState::Working);
  // The stored 50 minutes in seconds: 50 * 60 = 3000.
  EXPECT_EQ(timer.total_seconds, 3000u);
  EXPECT_EQ(state->scheduler->get_config().breaks_until_long, 2u);
  EXPECT_TRUE(state->settings_manager->lock()->get_settings().working_hours.enabled);
  // The listener is running: the first work period reaches the pages.
  EXPECT_TRUE(eventually([&] {
    // The listener runs on the task runtime, so its first update may come after run_steps has
    // returned; hence the polling. Just the start of the text is compared, because the remaining
    // seconds that follow depend on when the update was made.
    for (const auto& call : events->calls()) {
      if (call.starts_with(R"(timer-update and tray {"state":"working")")) {
        return true;
      }
    }
    return false;
  }));
}

TEST_F(SetupStepsTest, TheManagedStateHoldsEveryPartAndStartsQuiet) {
  ASSERT_TRUE(run_steps().has_value());

  auto state = managed.try_get<AppState>();
  ASSERT_NE(state, nullptr);
  EXPECT_NE(state->scheduler, nullptr);
  EXPECT_NE(state->statistics, nullptr);
  EXPECT_NE(state->idle_monitor, nullptr);
  EXPECT_NE(state->meeting_detector, nullptr);
  EXPECT_FALSE(state->no_interruptions->load());
  // The value is read inside the callback, which hands back a plain bool, so no reference to the
  // guarded time gets out.
  EXPECT_FALSE(state->no_interruptions_since->with([](auto& since) { return since.has_value(); }));
  EXPECT_FALSE(state->daily_limit_notified->load());
  EXPECT_FALSE(state->daily_limit_deferred->load());
  auto overlay = managed.try_get<OverlayControl>();
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(overlay->current_route.with([](auto& route) { return route.has_value(); }));
}

// Two optional abilities fail in the same run. Neither ends start-up: each leaves one log record
// carrying the reason, and the state is still placed.
TEST_F(SetupStepsTest, WithoutIdleDetectionAndWithoutLaunchAtLoginTheStepsGoOn) {
  // Replaced before run_steps, because the services are put together there.
  idle_factory = [] {
    return std::expected<std::unique_ptr<IdleDetector>, std::string>(
        std::unexpected(std::string("no X display")));
  };
  // No settings file is written, so the default applies and the steps try to enable launch at
  // login. That is why the log record below speaks of enabling.
  host.launch_at_login_result = std::unexpected(std::string("read-only folder"));

  ASSERT_TRUE(run_steps().has_value());

  // A null idle_monitor is how the state says that there is no idle detection, so code that reads
  // it has to check first.
  EXPECT_EQ(managed.try_get<AppState>()->idle_monitor, nullptr);
  auto idle = logs.find("Idle detection not available on this platform");
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle[0].field("error")->text, "no X display");
  auto autostart = logs.find("Failed to enable autostart");
  ASSERT_EQ(autostart.size(), 1u);
  EXPECT_EQ(autostart[0].field("error")->text, "read-only folder");
}

// Three failures on one fixture, each a step further along: the folder lookup, the settings file,
// then the statistics file. After each of the last two, no event has been sent and no AppState
// placed, so nothing can find a half-built state.
TEST_F(SetupStepsTest, AFolderOrFileThatCannotBeLoadedEndsStartUpBeforeAnythingElse) {
  host.data_dir_error = "no home";
  EXPECT_EQ(run_steps(), std::unexpected(std::string("Failed to get app data directory: no home")));
  EXPECT_EQ(host.calls, std::vector<std::string>{"app_data_dir"});

  host.data_dir_error.reset();
  host.calls.clear();
  // The JSON stops after the colon, so the file exists but cannot be parsed.
  write_file(kSettingsFileName, "{\"workDurationMinutes\": ");
  // The expected text is taken from the manager itself. The test thus fixes the prefix added by
  // the steps and leaves the parser's own wording free to change.
  const std::string settings_error = SettingsManager::create(data_dir()).error();
  EXPECT_EQ(run_steps(), std::unexpected("Failed to initialize settings manager: " + settings_error));
  EXPECT_EQ(host.calls, std::vector<std::string>{"app_data_dir"});
  EXPECT_TRUE(events->events().empty());
  EXPECT_EQ(managed.try_get<AppState>(), nullptr);

  // Only a statistics file that cannot even be set aside ends start-up (here: every spare name is taken).
  host.calls.clear();
  // The broken settings file has to go, or the next run would stop there and not reach the
  // statistics.
  std::filesystem::remove(data_dir() / kSettingsFileName);
  write_file("statistics.json", "[1, 2");
  // Asked for before the spare names are filled, to get the plain load error. The damaged file
  // must still be in place afterwards, because the run below has to meet it again.
  const std::string statistics_error = StatisticsManager::create(data_dir(), clock).error();
  // Takes the whole range of names: attempt 1 has no number, attempts 2 to 100 end in -2 to -100.
  // The stamp must match the time of the fixture's clock, which this test does not move; with
  // another stamp a free name would be found and start-up would go on.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    write_file(attempt == 1 ? "statistics.damaged-20260302T090000Z.json"
                            : fmt::format("statistics.damaged-20260302T090000Z-{}.json", attempt),
               "x");
  }
  // Both reasons are reported: first why the file could not be loaded, then why it could not be
  // moved away.
  EXPECT_EQ(run_steps(), std::unexpected("Failed to initialize statistics manager: " + statistics_error +
                                         " (and it could not be set aside: File exists (os error 17))"));
  EXPECT_TRUE(events->events().empty());
  EXPECT_EQ(managed.try_get<AppState>(), nullptr);
}

// A data file linked into a folder that is not mounted yet ends the start, naming the link and where it
// points; nothing is written over it, and the statistics link is not set aside as a damaged file.
TEST_F(SetupStepsTest, ALinkToNothingEndsStartUpAndStaysALink) {
  struct Case {
    std::string_view file;
    std::string_view manager;
  };
  // The order follows the order of loading. The settings case stops at the settings link; the
  // statistics case needs settings that load, which the end of the first round provides.
  const Case cases[] = {{kSettingsFileName, "settings manager"}, {"statistics.json", "statistics manager"}};
  std::filesystem::create_directories(data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto link = data_dir() / c.file;
    // Left with its ".." on purpose. The message joins the link's folder with the link's own text,
    // so data/settings.json pointing to ../unmounted/settings.json is named as
    // data/../unmounted/settings.json.
    const auto target = data_dir() / ".." / "unmounted" / c.file;
    // A relative target is resolved from the folder that holds the link, here data, not from the
    // working directory.
    std::filesystem::create_symlink(std::filesystem::path("../unmounted") / c.file, link);

    EXPECT_EQ(run_steps(),
              std::unexpected(fmt::format("Failed to initialize {}: {} is a link to {}, which does "
                                          "not exist",
                                          c.manager, link.string(), target.string())));
    // is_symlink looks at the link itself. exists would follow it and say false for a link to
    // nothing, whether or not the link was still there.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(events->events().empty());
    EXPECT_EQ(managed.try_get<AppState>(), nullptr);
    // The next case starts from a settings file that loads.
    std::filesystem::remove(link);
    // Runs after the second case too, where it writes the settings file again. That is why one
    // file is left for the count below.
    write_settings([](AppSettings&) {});
  }
  // Neither manager may create the missing folder in order to write through the link.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / ".." / "unmounted"));
  // The empty braces become a default-constructed iterator, which is the end of the listing. A
  // copy set aside from the statistics link would make the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_dir()), {}), 1) << "settings.json alone";
}

// A damaged statistics file is ordinary input: it is kept beside the store and the program starts.
TEST_F(SetupStepsTest, ADamagedStatisticsFileIsKeptAndStartUpGoesOn) {
  write_file("statistics.json", R"({"breaks":{"history":[)");

  ASSERT_TRUE(run_steps().has_value());

  auto state = managed.try_get<AppState>();
  ASSERT_NE(state, nullptr);
  // The damaged content is not partly used: the store starts from empty statistics.
  EXPECT_EQ(state->statistics->get_statistics(), UserStatistics{});
  std::ifstream kept(data_dir() / "statistics.damaged-20260302T090000Z.json");
  // Compares the kept copy byte for byte. The empty braces are the end-of-stream iterator. Had the
  // copy not been made, the stream would read as empty and the comparison would fail.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), R"({"breaks":{"history":[)");
  EXPECT_EQ(usage_event_names().front(), "app_session_started");
}

// The onboarding window comes late in the steps, so a failure there leaves earlier work in place:
// the state is placed and the session event sent. A caller that gets this error still has running
// tasks to shut down.
TEST_F(SetupStepsTest, AnOnboardingWindowThatCannotBeMadeEndsStartUpAfterTheTasksStarted) {
  host.onboarding_result = std::unexpected(std::string("a window labelled 'onboarding' already exists"));

  // The host's error comes back unchanged, without a prefix such as the two managers' failures
  // get.
  EXPECT_EQ(run_steps(), std::unexpected(std::string("a window labelled 'onboarding' already exists")));

  EXPECT_EQ(usage_event_names().front(), "app_session_started");
  EXPECT_NE(managed.try_get<AppState>(), nullptr);
  EXPECT_TRUE(logs.find("Onboarding window created, timer will start after onboarding completes").empty());
}

// Unlike the onboarding window, the tray is not required. Its failure is logged, the retry is
// started at once, and the steps after it run as usual.
TEST_F(SetupStepsTest, ATrayThatFailsStartsItsRetryAndTheStepsGoOnToTheShortcuts) {
  write_settings([](AppSettings& settings) {
    // Takes the path without the onboarding window, so the step following the tray is the mini
    // panel sync.
    settings.onboarding_completed = true;
    settings.shortcuts_enabled = true;
  });
  host.tray_result = std::unexpected(std::string("no tray today"));

  ASSERT_TRUE(run_steps().has_value());

  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"app_data_dir", "enable_launch_at_login",
                                      "request_notification_permission", "setup_tray", "start_tray_retry",
                                      "sync_mini_panel_window off", "register_global_shortcuts on"}));
  auto warnings = logs.find("Failed to initialize system tray on startup");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].field("error")->text, "no tray today");
}

// What decides is whether the folder has an entry with the settings file's name. Its content plays
// no part: a missing file or folder means a first launch, a link to nothing or a text that is not
// JSON does not.
TEST(FirstLaunchTest, IsTheAbsenceOfALegibleSettingsFile) {
  TempDir dir;
  EXPECT_TRUE(is_first_launch(dir.path()));
  EXPECT_TRUE(is_first_launch(dir.path() / "missing-folder"));
  // A link into a folder that is not mounted yet: the user has settings, only not reachable now.
  std::filesystem::create_symlink(dir.path() / "unmounted" / "settings.json", dir.path() / kSettingsFileName);
  // A check that followed the link would find nothing there and greet an existing user as a new
  // one.
  EXPECT_FALSE(is_first_launch(dir.path()));
  std::filesystem::remove(dir.path() / kSettingsFileName);
  std::ofstream(dir.path() / kSettingsFileName) << "not even JSON";
  EXPECT_FALSE(is_first_launch(dir.path()));
}

}  // namespace
}  // namespace halcyra
