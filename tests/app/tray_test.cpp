/*
 * Drives the tray through a fake one: building the menu, refreshing it, handling clicks and
 * retrying a failed setup. setup_tray makes the icon through a factory, runs a first refresh and
 * then leaves a TrayState in the managed state, where later refreshes look it up. Refreshes turn
 * the program's state into a TrayStatus and apply it to the items, while clicks enter through
 * handle_tray_action and end by asking the host for a refresh. The tests read the results from the
 * shared fake model, the recorded actions, the host's events and the captured logs.
 */
#include "app/tray.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/action_fakes.h"
#include "app/app_state.h"
#include "engine/engine_app_fixture.h"
#include "support/fake_tray.h"

namespace halcyra {
namespace {

using app_fakes::RecordingActions;
using testing::FakeTrayModel;

// The menu at rest, by item id, with "-" for a separator. The meeting, clock-out and update items
// are missing because they are put in only when there is something to show.
const std::vector<std::string> kLayout = {"timer-short",
                                          "timer-long",
                                          "timer-posture",
                                          "timer-work-today",
                                          "-",
                                          "pause-resume",
                                          "no-interruptions",
                                          "-",
                                          "settings",
                                          "-",
                                          "quit"};

// Clicks can be tested with or without a tray: act() calls the same handler as the menu callback,
// and build() is needed only where the items or the TrayState matter.
class TrayTest : public testing::EngineAppFixture<AppState> {
 protected:
  // No clock-out line unless a test asks for one.
  TrayTest() {
    edit_settings([](AppSettings& settings) { settings.daily_work_limit_enabled = false; });
  }

  // Makes a fresh setup for each attempt, so one test can try several factories against the same
  // managed state. The callback captures this fixture, which therefore has to outlive the tray.
  TraySetup setup_with(platform::TrayFactory factory) {
    return TraySetup{managed, std::move(factory), {}, dir.path() / "icons", [this](std::string_view id) {
                       handle_tray_action(action_context(), id);
                     }};
  }
  std::expected<void, std::string> build() {
    return setup_tray(setup_with(testing::fake_tray_factory(model, &built)));
  }
  TrayActionContext action_context() { return TrayActionContext{managed, *host, actions, clock}; }
  void act(std::string_view id) { handle_tray_action(action_context(), id); }
  // Null as long as no setup has succeeded; the tests use that to see that a failed attempt left
  // nothing managed.
  std::shared_ptr<TrayState> tray() { return managed.try_get<TrayState>(); }

  // Shared with the fake tray, so the test can still look at it, and at its alive flag, after the
  // icon is gone.
  std::shared_ptr<FakeTrayModel> model = std::make_shared<FakeTrayModel>();
  RecordingActions actions;
  int built = 0;
};

TEST_F(TrayTest, BuildsTheMenuInItsOrderWithDisabledStatusLinesAndAFirstRefresh) {
  // Starting work gives the first refresh real countdowns: 25 minutes to the short break, and 25 +
  // 3 * (5 + 25) = 115 to the long one.
  app->scheduler->start_working_internal(PostureCount::Reset);
  ASSERT_TRUE(build().has_value());

  EXPECT_EQ(model->menu, kLayout);
  EXPECT_EQ(model->menu_texts(),
            (std::vector<std::string>{"Next short break: 25:00", "Next long break: 115:00",
                                      "Posture reminder: 10:00", "Worked today: 0h 0m", "-", "Pause",
                                      "Enable No Interruptions", "-", "Settings", "-", "Quit"}));
  // The clock-out and meeting items are checked although they are not in the menu: they are
  // created up front, disabled, and inserted later.
  for (auto id : {"timer-short", "timer-long", "timer-posture", "timer-work-today", "timer-clock-out",
                  "meeting-status"}) {
    EXPECT_FALSE(model->enabled.at(id)) << id;
  }
  for (auto id : {"pause-resume", "no-interruptions", "settings", "quit", "update-available"}) {
    EXPECT_TRUE(model->enabled.at(id)) << id;
  }
  EXPECT_EQ(model->texts.at("update-available"), "Update Available");
  EXPECT_EQ(model->tooltip, "Halcyra - Break Timer");
  EXPECT_EQ(model->title, "Short 25:00");
  auto state = tray();
  ASSERT_NE(state, nullptr);
  // These flags record which optional items are in the menu. They start false, in step with the
  // layout checked above.
  EXPECT_FALSE(state->meeting_status_shown || state->clock_out_shown || state->update_available);
  EXPECT_FALSE(state->update_version.with([](auto& version) { return version.has_value(); }));
  EXPECT_EQ(logs.find("System tray initialized").size(), 1u);
}

TEST_F(TrayTest, ASpanishPausedTimerGivesASpanishMenuWithResume) {
  edit_settings([](AppSettings& settings) {
    settings.locale = "es-ES";
    settings.daily_work_limit_enabled = false;
  });
  app->scheduler->start_working_internal(PostureCount::Reset);
  // A pause that the user did not ask for still has to offer Resume.
  app->scheduler->pause_with_reason(PauseReason::IdleAuto);
  ASSERT_TRUE(build().has_value());
  EXPECT_EQ(model->texts.at("pause-resume"), "Reanudar");
  EXPECT_EQ(model->texts.at("no-interruptions"), "Activar Sin Interrupciones");
  EXPECT_EQ(model->texts.at("settings"), "Ajustes");
  EXPECT_EQ(model->texts.at("quit"), "Salir");
  // The tooltip is the same text in both languages.
  EXPECT_EQ(model->tooltip, "Halcyra - Break Timer");
}

TEST_F(TrayTest, AFailedAttemptLeavesNothingBehindAndARetryGivesOneTray) {
  // The first refresh fails after the icon was made: the icon goes with the attempt.
  model->failing.insert("set_text timer-long");
  auto failed = build();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "set_text refused for timer-long");
  EXPECT_FALSE(model->alive);
  EXPECT_EQ(tray(), nullptr);

  // Here the factory itself fails, so there is no icon to take back, and again nothing may be
  // managed.
  EXPECT_FALSE(setup_tray(setup_with(testing::fake_tray_factory(model, &built, "no watcher"))).has_value());
  EXPECT_EQ(tray(), nullptr);

  // The retry uses the same managed state and succeeds, which shows that the earlier failures did
  // not block the place of the TrayState.
  model->failing.clear();
  ASSERT_TRUE(build().has_value());
  EXPECT_TRUE(model->alive);
  EXPECT_NE(tray(), nullptr);
  // A second tray is refused, and its icon does not stay.
  auto second = std::make_shared<FakeTrayModel>();
  EXPECT_FALSE(setup_tray(setup_with(testing::fake_tray_factory(second))).has_value());
  EXPECT_FALSE(second->alive);
}

TEST_F(TrayTest, MeetingAndClockOutLinesComeAndGoOnceEach) {
  ASSERT_TRUE(build().has_value());
  auto state = tray();
  // Starts from the app's real status and changes only the optional lines, so the other items get
  // ordinary texts.
  TrayStatus status = compute_tray_status(read_tray_state(*app));
  status.in_meeting = true;
  status.meeting_line = "🎥 In Meeting - Overlays paused";
  status.clock_out_line = "Clock out in: 8h 0m";

  // The second pass applies the same status again. Without the shown flags it would insert both
  // lines twice, and the size check below would fail.
  for (int refresh = 0; refresh < 2; ++refresh) {
    ASSERT_TRUE(apply_tray_status(*state, status).has_value());
  }
  ASSERT_EQ(model->menu.size(), kLayout.size() + 2);
  EXPECT_EQ(model->menu[0], "meeting-status");
  // Clock-out belongs right after the four timer lines, at index 4, and the meeting line on top
  // pushes it to 5. Once the meeting ends it is back at 4.
  EXPECT_EQ(model->menu[5], "timer-clock-out");
  EXPECT_EQ(model->texts.at("meeting-status"), "🎥 In Meeting - Overlays paused");
  EXPECT_FALSE(model->enabled.at("meeting-status"));

  status.in_meeting = false;
  ASSERT_TRUE(apply_tray_status(*state, status).has_value());
  EXPECT_EQ(model->menu[4], "timer-clock-out");
  EXPECT_EQ(model->menu[3], "timer-work-today");
  EXPECT_FALSE(state->meeting_status_shown);

  // An empty text is the signal to take the clock-out line out again.
  status.clock_out_line.clear();
  ASSERT_TRUE(apply_tray_status(*state, status).has_value());
  EXPECT_EQ(model->menu, kLayout);
  EXPECT_FALSE(state->clock_out_shown);
}

TEST_F(TrayTest, RefreshFailures) {
  ASSERT_TRUE(build().has_value());
  auto state = tray();
  TrayStatus status = compute_tray_status(read_tray_state(*app));
  status.clock_out_line = "Clock out in: 1h 0m";

  // A line that cannot be inserted is passed over, and the flag follows what was asked.
  model->failing = {"insert timer-clock-out"};
  // An optional line is not worth stopping for: the refresh still succeeds, unlike with a failed
  // text below.
  ASSERT_TRUE(apply_tray_status(*state, status).has_value());
  EXPECT_TRUE(state->clock_out_shown);
  EXPECT_EQ(model->menu, kLayout);

  // A text that cannot be set stops the refresh; later items and the title stay as they were.
  model->failing = {"set_text timer-posture"};
  status.long_line = "changed";
  status.work_today_line = "changed too";
  status.title = "New title";
  // The three changed texts sit on both sides of the failure: the long line is set before the
  // posture line, the work line and the title after it.
  auto failed = apply_tray_status(*state, status);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(model->texts.at("timer-long"), "changed");
  EXPECT_NE(model->texts.at("timer-work-today"), "changed too");
  EXPECT_NE(model->title, "New title");

  // A title that cannot be set is only logged.
  model->failing = {"set_title"};
  // The assignment to failing replaced the whole set, so the posture text works again and the
  // refresh gets as far as the title.
  EXPECT_TRUE(apply_tray_status(*state, status).has_value());
  auto warnings = logs.find("Failed to update tray title");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].field("error")->text, "title refused");
}

TEST_F(TrayTest, WithoutTheTrayARefreshDoesNothingAndWithoutTheStatePlaceholdersShow) {
  // A missing tray counts as success, so callers may ask for a refresh before setup has worked.
  EXPECT_TRUE(update_tray_status(managed).has_value());
  EXPECT_FALSE(model->alive);

  ASSERT_TRUE(build().has_value());
  // A second managed state that holds the same tray but no AppState, which is the case where there
  // is nothing to read a status from.
  ManagedState without_app;
  without_app.manage(tray());
  // Set by hand to show that the button keeps whatever text it had: the placeholder status carries
  // none for it.
  model->texts["pause-resume"] = "Resume";
  ASSERT_TRUE(update_tray_status(without_app).has_value());
  EXPECT_EQ(model->texts.at("timer-short"), "-");
  EXPECT_EQ(model->texts.at("timer-work-today"), "-");
  EXPECT_EQ(model->texts.at("pause-resume"), "Resume");
  EXPECT_EQ(model->title, "");
}

TEST_F(TrayTest, PauseResumeFollowsIsPausedWhateverTheReason) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  forget();
  // Not paused yet, so the click pauses, and the reason recorded is the manual one.
  act("pause-resume");
  EXPECT_TRUE(timer_state().is_paused);
  EXPECT_EQ(timer_state().pause_reason, PauseReason::Manual);
  app->scheduler->resume();
  // Paused for another reason, and the click still resumes: the choice between the two rests on
  // is_paused alone.
  app->scheduler->pause_with_reason(PauseReason::BreakActivity);
  act("pause-resume");
  EXPECT_FALSE(timer_state().is_paused);
  std::vector<std::string> clicks;
  for (const auto& name : host->events.names()) {
    if (name == "tray_action_clicked") {
      clicks.push_back(name);
    }
  }
  EXPECT_EQ(clicks.size(), 2u);
  // The click is the first event on record, ahead of anything the pause itself reports.
  EXPECT_EQ(host->events.events().front().properties, (nlohmann::json{{"action", "pause-resume"}}));
}

TEST_F(TrayTest, NoInterruptionsReportsItsDurationWhenSwitchedOff) {
  act("no-interruptions");
  EXPECT_TRUE(app->no_interruptions->load());
  // 90.7 seconds, chosen so that cutting to whole seconds gives 90 where rounding would give 91.
  clock.advance(std::chrono::milliseconds(90'700));
  act("no-interruptions");
  EXPECT_FALSE(app->no_interruptions->load());

  const auto events = host->events.events();
  // Two events for each click, the click itself and then the toggle, so the toggles are at 1 and
  // 3. The one for switching on carries no duration.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].name, "no_interruptions_mode_toggled");
  EXPECT_EQ(events[1].properties, (nlohmann::json{{"enabled", true}, {"source", "tray"}}));
  EXPECT_EQ(events[3].properties,
            (nlohmann::json{{"enabled", false}, {"source", "tray"}, {"duration_seconds", 90}}));
  const auto calls = host->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "emit_event no-interruptions-changed true"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "emit_event no-interruptions-changed false"), calls.end());
  EXPECT_EQ(logs.find("No Interruptions Mode toggled from tray").size(), 2u);
}

TEST_F(TrayTest, SettingsUpdateQuitAndUnknownItems) {
  act("settings");
  // There is no TrayState yet, so no version is known; the event then carries null, and the
  // settings page opens all the same.
  act("update-available");
  ASSERT_TRUE(build().has_value());
  // The version sits behind with(), which hands it to the function given. The next click reads it
  // from there.
  tray()->update_version.with([](auto& version) { version = "2.0.0"; });
  act("update-available");
  act("timer-short");
  act("quit");

  // Both update clicks lead to the about section, and timer-short leaves no entry. Quit is only
  // recorded here, which lets the test go on and count the refreshes after it.
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"show_settings /settings tray",
                                                     "show_settings /settings?section=about tray",
                                                     "show_settings /settings?section=about tray", "quit"}));
  std::vector<nlohmann::json> updates;
  for (const auto& event : host->events.events()) {
    if (event.name == "update_clicked") {
      updates.push_back(event.properties);
    }
  }
  EXPECT_EQ(updates, (std::vector<nlohmann::json>{{{"source", "tray"}, {"version", nullptr}},
                                                  {{"source", "tray"}, {"version", "2.0.0"}}}));
  EXPECT_EQ(host->events.events().back().properties, (nlohmann::json{{"action", "quit"}}));
  // Every choice, Quit and an item without an action included, ends with exactly one refresh.
  const auto calls = host->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "update_tray_status"), 5);
}

TEST_F(TrayTest, ARefreshThatFailsAfterAnActionIsLogged) {
  // Makes the host's refresh fail. The action has been carried out by then, so the error can only
  // be logged.
  host->tray_result = std::unexpected(std::string("menu gone"));
  act("settings");
  auto warnings = logs.find("Failed to update tray status after menu action");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].field("error")->text, "menu gone");
}

TEST(TrayRetryTest, TriesThreeTimesThreeSecondsApartAndStopsAtTheFirstSuccess) {
  struct Case {
    std::vector<bool> outcomes;
    int attempts;
    std::vector<std::string> messages;
  };
  // outcomes holds the result of each attempt in turn. Success on the second leaves the third
  // unused, and three failures end the series.
  const Case cases[] = {
      {{false, true}, 2, {"System tray initialization retry failed", "System tray initialized after retry"}},
      {{false, false, false},
       3,
       {"System tray initialization retry failed", "System tray initialization retry failed",
        "System tray initialization retry failed"}},
  };
  for (const Case& c : cases) {
    log::Capture logs;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> pending;
    int attempts = 0;
    // The scheduler passed in only stores the task and its delay, so no real time goes by;
    // returning true tells the retry that the task was accepted.
    retry_tray_setup(
        [&](std::chrono::milliseconds delay, std::function<void()> task) {
          delays.push_back(delay);
          pending.push_back(std::move(task));
          return true;
        },
        [&]() -> std::expected<void, std::string> {
          // at() throws on an attempt beyond the list, so a fourth try would not pass unnoticed.
          const bool ok = c.outcomes.at(static_cast<std::size_t>(attempts++));
          return ok ? std::expected<void, std::string>{} : std::unexpected(std::string("no tray"));
        });
    while (!pending.empty()) {
      // Moved out and erased before it runs, because a failed attempt pushes the next task onto
      // this same vector, which may reallocate it.
      auto task = std::move(pending.front());
      pending.erase(pending.begin());
      task();
    }
    EXPECT_EQ(attempts, c.attempts);
    // One delay for each attempt: the first retry waits too instead of running at once.
    EXPECT_EQ(delays,
              std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(c.attempts), kTrayRetryDelay));
    std::vector<std::string> messages;
    for (const auto& record : logs.records()) {
      if (record.message.starts_with("System tray")) {
        messages.push_back(record.message);
        // The size after the push is the number of the attempt counting from 1, as each attempt
        // logs one message.
        EXPECT_EQ(record.field("attempt")->text, std::to_string(messages.size()));
      }
    }
    EXPECT_EQ(messages, c.messages);
  }
}

}  // namespace
}  // namespace halcyra
