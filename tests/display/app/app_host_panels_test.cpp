// The program's host driving the native panels from another thread, as the timer-event listener does:
// every operation reaches the panels on the main thread, in the order it was asked for, and the panels'
// buttons act on the program's own state.

#include <future>

#include "app/app_host.h"
#include "app/app_state.h"
#include "app/usage_events.h"
#include "display/shell/shell_fixture.h"
#include "engine/engine_fakes.h"
#include "i18n/translate.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"
#include "support/panel_fakes.h"

namespace halcyra::testing_shell {
namespace {

using halcyra::testing::fake;
using halcyra::testing::FakePanelToolkit;
using halcyra::testing::FakePanelWindow;

// The test body runs on the main thread and plays the main loop, while calls to the host are made
// from other threads through from_task. A fake toolkit stands in for the real panels, so windows,
// their texts and their delays can be read back.
class AppHostPanelsDisplayTest : public ShellDisplayTest {
 public:
  void SetUp() override {
    ShellDisplayTest::SetUp();
    auto toolkit = std::make_unique<FakePanelToolkit>();
    // Ownership of the toolkit moves to the host below, so a plain pointer is kept first for the
    // tests to look through.
    panels = toolkit.get();
    host = std::make_shared<AppHost>(*shell, m_tasks, std::make_shared<halcyra::testing::RecordingEvents>());
    host->attach_native_surfaces(std::move(toolkit), m_tasks);
  }
  void TearDown() override {
    // The order matters: the tasks end first, then the fixture lets go of the host that was given
    // them, and the shell the host was built on goes last.
    m_tasks.shutdown();
    host.reset();
    ShellDisplayTest::TearDown();
  }

  // Runs `call` on another thread and turns the main loop until it has answered.
  template <typename F>
  auto from_task(F call) {
    // Blocking on the answer straight away would hang a call that waits for the main thread, since
    // this is that thread. The loop is turned instead, and the future is polled with a zero wait
    // until it is ready.
    auto answer = std::async(std::launch::async, std::move(call));
    EXPECT_TRUE(
        spin_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
  }

  // Answers null while no panel has the title, so callers can poll for one that is still on its
  // way.
  FakePanelWindow* window_titled(std::string_view title) {
    for (auto* window : panels->windows()) {
      if (window->spec.title == title) {
        return window;
      }
    }
    return nullptr;
  }

  // The program's state, with settings and statistics in the test's folder.
  std::shared_ptr<AppState> manage_state() {
    auto state = std::make_shared<AppState>();
    auto settings = SettingsManager::create(dir().path() / "app");
    EXPECT_TRUE(settings) << settings.error();
    // The settings are shared behind a lock, because the host reads them from other threads while
    // the test changes them here.
    state->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings));
    auto statistics = StatisticsManager::create(dir().path() / "app", m_clock);
    EXPECT_TRUE(statistics) << statistics.error();
    state->statistics = *statistics;
    // The scheduler reports to the host's own timer events, which closes the circle that the
    // button test needs: panel, program state, scheduler and back to the panel.
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{},
                                          share(host, host->timer_events()), &m_milestones);
    state->scheduler = created.scheduler;
    // Kept in the fixture so that the receiving end outlives this function and lasts as long as
    // the test.
    m_receiver = std::make_unique<BreakScheduler::Receiver>(std::move(created.receiver));
    // Until this call the shell holds no program state, which is the situation the 600 ms flash
    // test relies on.
    place_app_state(shell->state(), state);
    return state;
  }

  FakePanelToolkit* panels = nullptr;
  std::shared_ptr<AppHost> host;

 private:
  TaskRuntime m_tasks{1};
  FakeClock m_clock;
  MilestoneFlags m_milestones;
  std::unique_ptr<BreakScheduler::Receiver> m_receiver;
};

TEST_F(AppHostPanelsDisplayTest, ThePreBreakSurfaceFollowsTheListenersCallsInOrder) {
  PrebreakToast toast{25, "Short break in 00:25", "Skip", "Postpone 1 min", "Postpone 5 min", true, true};
  from_task([&] {
    EXPECT_TRUE(host->timer_events().post_show_prebreak_toast(toast));
    host->timer_events().start_cursor_badge();
    host->timer_events().post_update_prebreak_toast(24, "Short break in 00:24", CursorRing::Follows);
  });
  // The update is the last of the three posted calls: once it shows, the other two have run.
  const auto updated = [&] {
    FakePanelWindow* toast_window = window_titled("Halcyra pre-break toast");
    if (toast_window == nullptr) {
      return false;
    }
    // The countdown may sit in any view of the toast, so all of them are searched; a view's id is
    // its index.
    for (platform::ViewId id = 0; id < toast_window->views().size(); ++id) {
      if (toast_window->views()[id].text == "Short break in 00:24") {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(spin_until(updated));
  EXPECT_NE(window_titled("Halcyra cursor badge"), nullptr);
  FakePanelWindow* shown = window_titled("Halcyra pre-break toast");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->is_visible());

  // An empty list means that the cursor badge has gone along with the toast.
  from_task([&] { EXPECT_TRUE(host->timer_events().hide_prebreak_ui()); });
  EXPECT_TRUE(spin_until([&] { return panels->windows().empty(); }));
}

TEST_F(AppHostPanelsDisplayTest, TheLightBreakPanelIsShownAndHiddenWaitingForTheMainThread) {
  TimerState timer;
  timer.state = BreakState::LongBreak;
  timer.remaining_seconds = 900;
  timer.total_seconds = 900;
  AppSettings settings = AppSettings::defaults();
  settings.locale = "en-US";
  // The call returns only after the main thread has shown the panel, so the window can be looked
  // up next without polling.
  EXPECT_TRUE(from_task([&] {
    return host->timer_events().show_light_break_panel_and_wait(LightBreakPosition::TopLeft, timer, settings);
  }));
  FakePanelWindow* panel = window_titled("Halcyra light break");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->is_visible());
  EXPECT_EQ(panel->frame(), (platform::PanelRect{24, 24, 380, 330}));

  from_task([&] { return host->timer_events().hide_light_break_panel_and_wait(); });
  EXPECT_FALSE(panel->is_visible());
  // The preview comes in through a different interface of the host but must reuse the panel hidden
  // above; that is why the old pointer is still good.
  EXPECT_TRUE(from_task([&] {
    return host->presentation_host().show_light_break_preview_and_wait(LightBreakPosition::Center, timer,
                                                                       settings);
  }));
  EXPECT_TRUE(panel->is_visible());
  EXPECT_EQ(panels->windows_made, 1) << "the panel is kept between showings";
}

TEST_F(AppHostPanelsDisplayTest, APostureFlashWithoutTheProgramStateLasts600Milliseconds) {
  log::Capture logs;
  EXPECT_TRUE(from_task([&] { return host->timer_events().show_posture_flash(); }));
  ASSERT_TRUE(spin_until([&] { return window_titled("Halcyra posture") != nullptr; }));
  // The whole list is compared, so a second timer for the same flash would fail the test too.
  EXPECT_EQ(panels->pending_delays, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(600)});
  ASSERT_EQ(logs.find("Showing posture flash overlays").size(), 1U);
  EXPECT_EQ(logs.find("Showing posture flash overlays")[0].field("monitors")->text, "1");
}

TEST_F(AppHostPanelsDisplayTest, ThePanelsButtonsActOnTheProgramsState) {
  auto state = manage_state();
  {
    // The block lets the lock go before the settings are locked again further down.
    auto manager = state->settings_manager->lock();
    AppSettings settings = manager->get_settings();
    settings.posture_flash_duration_ms = 50;
    ASSERT_TRUE(manager->update_settings(settings));
  }
  EXPECT_TRUE(from_task([&] { return host->timer_events().show_posture_flash(); }));
  ASSERT_TRUE(spin_until([&] { return window_titled("Halcyra posture") != nullptr; }));
  // The 50 ms saved above must win over the 600 ms used when there is no program state.
  EXPECT_EQ(panels->pending_delays, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50)});

  // The skip button needs a running break to end; without one there would be no outcome to record.
  state->scheduler->start_break(BreakKind::Short);
  const AppSettings settings = state->settings_manager->lock()->get_settings();
  ASSERT_TRUE(from_task([&] {
    return host->timer_events().show_light_break_panel_and_wait(LightBreakPosition::Center,
                                                                state->scheduler->get_state(), settings);
  }));
  FakePanelWindow* panel = window_titled("Halcyra light break");
  ASSERT_NE(panel, nullptr);
  // The skip button: the last button whose title is the skip text.
  std::optional<platform::ViewId> skip;
  // The loop does not stop at the first match, so a later view with the same text replaces an
  // earlier one.
  for (platform::ViewId id = 0; id < panel->views().size(); ++id) {
    if (panel->views()[id].text == tr_for_locale(settings.locale, "overlay-skip-break")) {
      skip = id;
    }
  }
  ASSERT_TRUE(skip.has_value());
  panel->click(*skip);
  // Nothing is polled after the click: the state, the history and the panel must all have changed
  // by the time it returns.
  EXPECT_EQ(state->scheduler->get_state().state, BreakState::Working);
  const auto history = state->statistics->get_statistics().breaks.history;
  ASSERT_EQ(history.size(), 1U);
  EXPECT_EQ(history[0].outcome, BreakOutcome::Skipped);
  EXPECT_FALSE(panel->is_visible());
}

}  // namespace
}  // namespace halcyra::testing_shell
