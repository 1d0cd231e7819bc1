/*
 * Hands timer snapshots to TimerEventListener and checks what it asks of the host, what it writes
 * to the statistics and what it logs. The listener reacts to the change from the previous
 * snapshot, so most tests first call prime to set that previous state and empty the journal, then
 * handle the snapshot of interest. Settings, flags and the scheduler are shared through the
 * managed application state, where a test can change them between snapshots. The closing fixture
 * drives the listener from a real scheduler and reads the toast and the cursor badge as drawn on a
 * fake toolkit.
 */
#include "app/timer_event_listener.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/app_state.h"
#include "app_fakes.h"
#include "core/json/json.h"
#include "core/log.h"
#include "engine/daily_limit.h"
#include "presence/idle_monitor.h"
#include "presence/presence_fakes.h"
#include "presentation/native_surfaces.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"
#include "support/panel_fakes.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using app_fakes::RecordingTimerHost;

// Journal entries that are part of every snapshot's handling; tests about one step leave them out.
bool is_routine(const std::string& call) {
  return call.starts_with("timer-update and tray");
}

TimerState snapshot(BreakState state, std::uint32_t remaining, std::uint32_t breaks = 0,
                    bool paused = false) {
  TimerState timer;
  timer.state = state;
  timer.remaining_seconds = remaining;
  // Keeps the total from falling below the remaining time: 0 or 1200 remaining gives a total of
  // 1500, 2000 would give 2000.
  timer.total_seconds = std::max<std::uint32_t>(remaining, 1500);
  timer.breaks_completed = breaks;
  timer.is_paused = paused;
  return timer;
}

// The application state over a fresh data folder, made before the listener that writes into it.
struct ListenerWorld {
  // Fills the parts of the state first and places it last. The listeners of the fixtures are
  // members of derived classes, so by the time they are built the managed state is complete.
  ListenerWorld() {
    auto settings = SettingsManager::create(dir.path());
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(settings.has_value());
    app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings));
    auto store = StatisticsManager::create(dir.path(), clock);
    EXPECT_TRUE(store.has_value());
    // The tests and the application state hold the same store, so what the listener records can be
    // read back directly.
    statistics = *store;
    app->statistics = statistics;
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, host, &milestones);
    // Just the scheduler is kept; the receiver made with it goes away with created. What this
    // scheduler publishes therefore does not reach a listener, and the tests hand over their own
    // snapshots.
    app->scheduler = created.scheduler;
    place_app_state(managed, app);
  }

  log::Capture logs;
  TempDir dir;
  FakeClock clock;
  std::shared_ptr<RecordingTimerHost> host = std::make_shared<RecordingTimerHost>();
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<StatisticsManager> statistics;
  MilestoneFlags milestones;
  ManagedState managed;
  std::uint32_t random_value = 0;
};

class TimerEventListenerTest : public ::testing::Test, protected ListenerWorld {
 protected:
  void edit_settings(const std::function<void(AppSettings&)>& edit) {
    // Reading, editing and storing happen under one lock, held until the helper returns. The
    // listener reads the settings anew as it handles snapshots, so a change made here counts from
    // the next one.
    auto manager = app->settings_manager->lock();
    AppSettings settings = manager->get_settings();
    edit(settings);
    ASSERT_TRUE(manager->update_settings(settings).has_value());
  }

  // Handles the snapshots in order, then forgets what the host saw.
  void prime(std::initializer_list<TimerState> snapshots) {
    for (const auto& timer : snapshots) {
      listener.handle(timer);
    }
    // Clears the journal and the log but not the effects: the listener still remembers the last
    // snapshot, and sessions and breaks stay in the statistics.
    host->clear();
    logs.clear();
  }

  std::vector<std::string> actions() const {
    auto all = host->calls();
    std::erase_if(all, is_routine);
    return all;
  }

  std::vector<BreakRecord> breaks() const { return statistics->get_statistics().breaks.history; }
  std::optional<std::uint64_t> session_seconds() const { return statistics->get_active_session_duration(); }

  // The random source reads random_value at the moment it is called, so a test can choose the next
  // number after the listener has been built.
  TimerEventListener listener{managed, statistics, host, clock, [this] { return random_value; }};
};

// The event and the tray refresh go to the main thread together, so an idle second wakes it once.
TEST_F(TimerEventListenerTest, EverySnapshotGivesOneTimerUpdateWithItsTrayRefreshInOneHop) {
  listener.handle(snapshot(BreakState::Idle, 0));
  listener.handle(snapshot(BreakState::Idle, 0));
  TimerState paused = snapshot(BreakState::Working, 1200, 2, true);
  paused.pause_reason = PauseReason::IdleAuto;
  listener.handle(paused);

  std::vector<std::string> routine;
  for (const auto& call : host->calls()) {
    if (is_routine(call)) {
      routine.push_back(call);
    }
  }
  // The idle snapshot carries 1500 as its total because of the lower bound in snapshot. The pause
  // reason is null until one is set.
  EXPECT_EQ(
      routine,
      (std::vector<std::string>{
          R"(timer-update and tray {"state":"idle","remainingSeconds":0,"totalSeconds":1500,"breaksCompleted":0,"isPaused":false,"pauseReason":null})",
          R"(timer-update and tray {"state":"idle","remainingSeconds":0,"totalSeconds":1500,"breaksCompleted":0,"isPaused":false,"pauseReason":null})",
          R"(timer-update and tray {"state":"working","remainingSeconds":1200,"totalSeconds":1500,"breaksCompleted":2,"isPaused":true,"pauseReason":"idleAuto"})"}));
  // Neither goes to the main thread on its own as well.
  for (const auto& call : host->calls()) {
    // A separate call for either would wake the main thread a second time for the same snapshot.
    EXPECT_FALSE(call == "update_tray_status" || call.starts_with("emit timer-update")) << call;
  }
  // The first snapshot is a change even when idle; the second is a tick.
  EXPECT_EQ(logs.find("Timer state changed").size(), 2u);
}

TEST_F(TimerEventListenerTest, FailuresOfEmittingAndRefreshingAreLoggedAndTheListenerGoesOn) {
  // The answers stay in force for both snapshots, hence two records of each failure below.
  host->emit_result = std::unexpected(std::string("loop gone"));
  host->tray_result = std::unexpected(std::string("no tray"));
  listener.handle(snapshot(BreakState::Working, 1500));
  listener.handle(snapshot(BreakState::Working, 1499));

  auto emitted = logs.find("Failed to emit timer update to frontend");
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].field("error")->text, "loop gone");
  EXPECT_EQ(logs.find("Failed to refresh tray status").size(), 2u);
  // Both working seconds are counted although neither update reached the pages: the statistics do
  // not depend on the host.
  EXPECT_EQ(session_seconds(), 2u);
}

TEST_F(TimerEventListenerTest, FirstWorkingSnapshotStartsASessionAndHidesTheBreakSurfaces) {
  listener.handle(snapshot(BreakState::Working, 1500));

  EXPECT_EQ(actions(), (std::vector<std::string>{"hide_break_overlay_windows", "hide_light_break_panel"}));
  EXPECT_TRUE(statistics->get_statistics().active_session.has_value());
}

TEST_F(TimerEventListenerTest, AWarningInsideWorkKeepsTheSessionButTheReturnStillHidesSurfaces) {
  // With the notification switched off, the warning adds no calls of its own, and what remains in
  // the journal comes from the return to work.
  edit_settings([](AppSettings& settings) { settings.pre_break_notification_enabled = false; });
  prime({snapshot(BreakState::Working, 30)});
  const auto session = statistics->get_statistics().active_session;

  listener.handle(snapshot(BreakState::PreBreakWarning, 25));
  // Coming back from the warning counts as entering work for the windows, which are hidden again,
  // but not for the statistics, where the session opened before the warning goes on.
  listener.handle(snapshot(BreakState::Working, 24));

  EXPECT_EQ(actions(), (std::vector<std::string>{"hide_break_overlay_windows", "hide_light_break_panel"}));
  EXPECT_EQ(statistics->get_statistics().active_session->start_time, session->start_time);
  EXPECT_TRUE(logs.find("Ended work session").empty());
}

TEST_F(TimerEventListenerTest, ABreakThatRanOutIsRecordedThenTheEndSoundThenANewSession) {
  // The last snapshot of the break has 0 seconds remaining. That is what marks the break as
  // completed when the next snapshot leaves it.
  prime({snapshot(BreakState::Working, 1), snapshot(BreakState::LongBreak, 900, 3),
         snapshot(BreakState::LongBreak, 0, 3)});

  listener.handle(snapshot(BreakState::Working, 1500, 4));

  ASSERT_EQ(breaks().size(), 1u);
  EXPECT_EQ(breaks()[0].break_type, BreakType::Long);
  EXPECT_EQ(breaks()[0].outcome, BreakOutcome::Completed);
  EXPECT_EQ(actions(),
            (std::vector<std::string>{"play bell", "hide_break_overlay_windows", "hide_light_break_panel"}));
  // The host's journal and the statistics are separate records, so the order between them is read
  // from the log, to which both sides write. The break has to be recorded before the new session
  // starts.
  std::vector<std::string> order;
  for (const auto& record : logs.records()) {
    if (record.message == "Recorded long break as completed" || record.message == "Started work session" ||
        record.message == "Hiding break overlays") {
      order.push_back(record.message);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Recorded long break as completed", "Started work session",
                                             "Hiding break overlays"}));
}

TEST_F(TimerEventListenerTest, ABreakLeftWithTimeRemainingIsNotRecorded) {
  prime({snapshot(BreakState::Working, 1), snapshot(BreakState::ShortBreak, 120)});

  // The break was last seen with 120 seconds to go, so it was cut short. No record is made by the
  // listener, and the end sound is left out too.
  listener.handle(snapshot(BreakState::Working, 1500, 1));

  EXPECT_TRUE(breaks().empty());
  EXPECT_EQ(actions(), (std::vector<std::string>{"hide_break_overlay_windows", "hide_light_break_panel"}));
}

TEST_F(TimerEventListenerTest, ABreakShowsItsWindowsByThemeAndHidesThePreBreakSurfaces) {
  struct Case {
    std::string theme;
    std::uint32_t random;
    std::string route;
  };
  // A named theme ignores the random number, and "random" uses it to pick. The largest 32-bit
  // value must still give a valid theme. In the last case &, = and # become %26, %3D and %23, so
  // the text stays one query value.
  const Case cases[] = {
      {"ocean", 0, "overlay?theme=ocean"},
      {"custom", 0, "overlay?theme=custom"},
      {"random", 0, "overlay?theme=forest"},
      {"random", 1, "overlay?theme=ocean"},
      {"random", 6, "overlay?theme=mountains"},
      {"random", 0xFFFFFFFF, "overlay?theme=desert"},
      // A stored theme cannot add to the page's query.
      {"a&type=clockout#x", 0, "overlay?theme=a%26type%3Dclockout%23x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme + " " + std::to_string(c.random));
    edit_settings([&](AppSettings& settings) { settings.theme = c.theme; });
    random_value = c.random;
    // Returns the listener to work before each round; without it the second break would be a
    // further tick of the first and would show nothing.
    prime({snapshot(BreakState::Working, 1)});

    listener.handle(snapshot(BreakState::ShortBreak, 300));

    EXPECT_EQ(actions(),
              (std::vector<std::string>{"play chime", "show_break_overlay_windows " + c.route + " short",
                                        "hide_prebreak_ui"}));
  }
}

TEST_F(TimerEventListenerTest, ABreakHeldBackStillPlaysItsSoundAndIsRecordedWhenItRunsOut) {
  struct Case {
    bool in_meeting;
    bool no_interruptions;
  };
  for (const auto& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.in_meeting ? "meeting" : "no interruptions");
    host->in_meeting = c.in_meeting;
    app->no_interruptions->store(c.no_interruptions);
    prime({snapshot(BreakState::Working, 1)});

    listener.handle(snapshot(BreakState::ShortBreak, 300));
    // What is held back is the window alone. The sound still plays and the warning's surfaces are
    // still cleared away.
    EXPECT_EQ(actions(), (std::vector<std::string>{"play chime", "hide_prebreak_ui"}));
    EXPECT_EQ(logs.find("Suppressing break overlay").size(), 1u);
    logs.clear();

    // The break runs down to 0 and then work resumes, the same sequence that records a visible
    // break as completed.
    listener.handle(snapshot(BreakState::ShortBreak, 0));
    listener.handle(snapshot(BreakState::Working, 1500, 1));
    EXPECT_EQ(breaks().back().outcome, BreakOutcome::Completed);
  }
  // One break from each round: the statistics are not reset between the two.
  EXPECT_EQ(breaks().size(), 2u);
}

TEST_F(TimerEventListenerTest, ALightBreakShowsThePanelWithTheSchedulersStateAndRefreshesItEverySecond) {
  edit_settings([](AppSettings& settings) {
    settings.break_mode = BreakMode::Light;
    settings.light_break_position = LightBreakPosition::TopRight;
  });
  // Puts the real scheduler into a long break, because the panel is first shown with the
  // scheduler's own state and not with the snapshot. The expected text below is made from the same
  // get_state.
  app->scheduler->start_break(BreakKind::Long);
  prime({snapshot(BreakState::Working, 1)});

  listener.handle(snapshot(BreakState::LongBreak, 900));
  listener.handle(snapshot(BreakState::LongBreak, 899));
  // A meeting that begins during the break stops the refreshes: 898 does not appear among the
  // expected calls.
  host->in_meeting = true;
  listener.handle(snapshot(BreakState::LongBreak, 898));

  EXPECT_EQ(
      actions(),
      (std::vector<std::string>{
          "play chime", "show_light_break_panel \"top-right\" " + json::to_text(app->scheduler->get_state()),
          "hide_prebreak_ui", "update_light_break_panel 900", "update_light_break_panel 899"}));
}

TEST_F(TimerEventListenerTest, PostureReminderIsHeldBackOnlyByAMeeting) {
  prime({snapshot(BreakState::Working, 1000)});
  // Set to show that it makes no difference here: the reminder still plays its sound and flashes.
  app->no_interruptions->store(true);
  listener.handle(snapshot(BreakState::PostureReminder, 999));
  EXPECT_EQ(actions(), (std::vector<std::string>{"play ping", "show_posture_flash"}));

  host->clear();
  host->in_meeting = true;
  // The listener has to leave the reminder state first, or the next reminder would not be a change
  // and would be silent for that reason alone.
  listener.handle(snapshot(BreakState::Working, 998));
  host->clear();
  listener.handle(snapshot(BreakState::PostureReminder, 997));
  EXPECT_TRUE(actions().empty());
  EXPECT_EQ(logs.find("Suppressing posture reminder - user is in a meeting").size(), 1u);
}

TEST_F(TimerEventListenerTest, APreBreakWarningShowsTheToastBadgeAndEventThenCountsDown) {
  prime({snapshot(BreakState::Working, 30, 1)});

  listener.handle(snapshot(BreakState::PreBreakWarning, 25, 1));

  // The warning's own snapshot already gives the first countdown update, with the ring spinning.
  EXPECT_EQ(actions(),
            (std::vector<std::string>{"play soft", "show_prebreak_toast 25", "start_cursor_badge",
                                      R"(emit pre-break-warning {"kind":"short","remainingSeconds":25})",
                                      "update_prebreak_toast 25 Short break in 00:25 (ring spins)"}));
  ASSERT_EQ(host->toasts().size(), 1u);
  EXPECT_EQ(host->toasts()[0], (PrebreakToast{25, "Short break in 00:25", "Skip", "Postpone 1 min",
                                              "Postpone 5 min", true, true}));

  host->clear();
  // The state that the warning's own tick publishes after it, then the next tick's.
  listener.handle(snapshot(BreakState::Working, 24, 1));
  clock.advance(std::chrono::seconds(1));
  listener.handle(snapshot(BreakState::Working, 23, 1));
  clock.advance(std::chrono::seconds(23));
  // 24 seconds after the warning, the toast is still up and shows 0. At 25 seconds the time
  // announced by the warning is over and the toast is hidden; the repeat of that snapshot adds no
  // further call.
  listener.handle(snapshot(BreakState::Working, 0, 1, true));
  clock.advance(std::chrono::seconds(1));
  listener.handle(snapshot(BreakState::Working, 0, 1, true));
  listener.handle(snapshot(BreakState::Working, 0, 1, true));
  // The deadline is the warning's: a paused timer does not move it, and past it the toast goes once.
  EXPECT_EQ(actions(),
            (std::vector<std::string>{"hide_break_overlay_windows", "hide_light_break_panel",
                                      "update_prebreak_toast 24 Short break in 00:24 (ring spins)",
                                      "update_prebreak_toast 23 Short break in 00:23",
                                      "update_prebreak_toast 0 Short break in 00:00", "hide_prebreak_ui"}));
}

TEST_F(TimerEventListenerTest, TheToastAnnouncesTheComingBreakAndOffersWhatTheDisciplineAllows) {
  struct Case {
    std::uint32_t breaks_until_long;
    std::uint32_t breaks_completed;
    BreakDiscipline discipline;
    std::string text;
    bool can_skip;
    bool can_postpone;
  };
  // The coming break is the completed count plus one. With a long break after every 4, 3 completed
  // makes it the 4th and long, 2 makes it the 3rd and short; 0 gives no long breaks at all. 100
  // seconds read as 01:40. Relaxed allows skipping and postponing, Balanced postponing alone,
  // Strict neither.
  const Case cases[] = {
      {4, 3, BreakDiscipline::Relaxed, "Long break in 01:40", true, true},
      {4, 2, BreakDiscipline::Balanced, "Short break in 01:40", false, true},
      {0, 3, BreakDiscipline::Strict, "Short break in 01:40", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    BreakConfig config;
    config.breaks_until_long = c.breaks_until_long;
    // The listener learns the long-break interval from the scheduler's configuration, so a
    // snapshot alone cannot decide the text.
    app->scheduler->update_config(config);
    edit_settings([&](AppSettings& settings) { settings.break_discipline = c.discipline; });
    prime({snapshot(BreakState::Working, 101, c.breaks_completed)});

    listener.handle(snapshot(BreakState::PreBreakWarning, 100, c.breaks_completed));

    ASSERT_EQ(host->toasts().size(), 1u);
    const PrebreakToast toast = host->toasts()[0];
    EXPECT_EQ(toast.text, c.text);
    EXPECT_EQ(toast.can_skip, c.can_skip);
    EXPECT_EQ(toast.can_postpone, c.can_postpone);
  }
}

TEST_F(TimerEventListenerTest, AWarningHeldBackOrSwitchedOffReachesThePagesOnlyAsATimerUpdate) {
  prime({snapshot(BreakState::Working, 30)});
  app->no_interruptions->store(true);
  listener.handle(snapshot(BreakState::PreBreakWarning, 25));
  EXPECT_TRUE(actions().empty());
  EXPECT_EQ(logs.find("Suppressing pre-break warning").size(), 1u);

  app->no_interruptions->store(false);
  edit_settings([](AppSettings& settings) { settings.pre_break_notification_enabled = false; });
  // Goes back to work so that the next warning is again a change. Without this the lack of calls
  // would prove nothing about the switched-off setting.
  prime({snapshot(BreakState::Working, 24)});
  listener.handle(snapshot(BreakState::PreBreakWarning, 23));
  EXPECT_TRUE(actions().empty());
  EXPECT_TRUE(host->calls().front().starts_with("timer-update and tray"));
}

TEST_F(TimerEventListenerTest, OnlyActiveUnpausedWorkSecondsCountAndOnlyUnpausedOnesCheckTheDailyLimit) {
  auto detector = std::make_unique<testing::FakeIdleDetector>();
  // The monitor takes over ownership below; this plain pointer is kept to change the idle time and
  // is good for as long as the monitor lives.
  auto* idle = detector.get();
  app->idle_monitor = std::make_shared<IdleMonitor>(app->scheduler, std::move(detector), IdleConfig{});
  // An owed clock-out screen shows whether the daily-limit step ran: it logs when it brings it back.
  app->daily_limit_deferred->store(true);
  constexpr std::string_view kStepRan = "Suppression ended, showing deferred daily limit notification";

  listener.handle(snapshot(BreakState::Working, 1500));
  EXPECT_EQ(session_seconds(), 1u);
  EXPECT_EQ(logs.find(kStepRan).size(), 1u);

  // A paused second does neither: the session stays at 1 and the daily-limit step does not log
  // again.
  listener.handle(snapshot(BreakState::Working, 1500, 0, true));
  EXPECT_EQ(session_seconds(), 1u);
  EXPECT_EQ(logs.find(kStepRan).size(), 1u);

  idle->set(std::chrono::nanoseconds(std::chrono::minutes(2)));
  // No polling loop runs in this test, so the monitor has to be asked by hand to notice the two
  // minutes without input.
  ASSERT_TRUE(app->idle_monitor->poll_once().has_value());
  listener.handle(snapshot(BreakState::Working, 1499));
  // An idle second is not work time, so the session stays at 1, yet the daily-limit step runs a
  // second time because the timer itself is not paused.
  EXPECT_EQ(session_seconds(), 1u);
  EXPECT_EQ(logs.find(kStepRan).size(), 2u);
}

TEST_F(TimerEventListenerTest, ReachingTheDailyLimitShowsTheClockOutScreenUnlessHeldBack) {
  prime({snapshot(BreakState::Working, 100)});
  listener.handle(snapshot(BreakState::DailyLimitReached, 0));
  // The clock-out screen uses the same overlay windows as a break, told apart by its route.
  EXPECT_EQ(actions(), (std::vector<std::string>{"play bell", "show_break_overlay_windows " +
                                                                  std::string(kClockOutRoute) + " short"}));

  prime({snapshot(BreakState::Working, 100)});
  host->in_meeting = true;
  listener.handle(snapshot(BreakState::DailyLimitReached, 0));
  EXPECT_TRUE(actions().empty());
  // The screen is owed, not dropped: the flag lets a later working snapshot bring it back once the
  // meeting is over.
  EXPECT_TRUE(app->daily_limit_deferred->load());
  // Nothing in this test starts the scheduler, so finding it at work shows that the listener set
  // it going when it held the screen back.
  EXPECT_EQ(app->scheduler->get_state().state, BreakState::Working);
}

TEST_F(TimerEventListenerTest, RunEndsWhenTheChannelClosesAndGoesOnAfterFallingBehind) {
  // The channel holds two snapshots. Of the four sent before anything is read, 1500 and 1499 are
  // pushed out, which gives the 2 missed, and 1498 and 1497 are handled, which gives the 2 session
  // seconds.
  Broadcast<TimerState> channel(2);
  auto receiver = channel.subscribe();
  for (std::uint32_t remaining : {1500u, 1499u, 1498u, 1497u}) {
    channel.send(snapshot(BreakState::Working, remaining));
  }
  // Closed before run is called, because run works on the test's own thread: it empties the
  // channel, sees the end and returns instead of waiting for more.
  channel.close();

  listener.run(receiver, {});

  auto lagged = logs.find("Timer event listener fell behind the timer channel");
  ASSERT_EQ(lagged.size(), 1u);
  EXPECT_EQ(lagged[0].field("missed")->text, "2");
  EXPECT_EQ(session_seconds(), 2u);
  EXPECT_EQ(logs.find("Timer event listener exited").size(), 1u);
}

// The toast and the cursor badge themselves, on a toolkit that draws nothing, driven by the listener as
// the main thread runs what it posts: at once and in order.
class SurfacesTimerHost final : public RecordingTimerHost {
 public:
  std::expected<void, std::string> post_show_prebreak_toast(const PrebreakToast& toast) override {
    // Draws the toast at once, then passes the call on so that it is also recorded in the journal.
    surfaces.toast().show(ToastContent{toast.remaining_seconds, toast.text, toast.skip_title,
                                       toast.postpone1_title, toast.postpone5_title, toast.can_skip,
                                       toast.can_postpone});
    return RecordingTimerHost::post_show_prebreak_toast(toast);
  }
  void post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text,
                                  CursorRing ring) override {
    // Not passed on to the recording host: the tests of this fixture read what is drawn, not the
    // journal.
    surfaces.toast().update(remaining_seconds, text, ring);
  }
  void start_cursor_badge() override { surfaces.badge().start(); }
  std::expected<void, std::string> hide_prebreak_ui() override {
    surfaces.hide_prebreak();
    return {};
  }

  testing::FakePanelToolkit toolkit;
  // Built from toolkit, so it must be declared after it, and it is destroyed before it.
  NativeSurfaces surfaces{toolkit};
};

// The real scheduler ticking on the test's clock, its snapshots handed to the listener as they come.
class PreBreakFramesTest : public ::testing::Test, protected ListenerWorld {
 protected:
  // Replaces the scheduler of ListenerWorld by one whose receiver is kept. The managed state
  // shares the same AppState object, so the listener finds the new scheduler without being
  // rebuilt.
  PreBreakFramesTest() {
    BreakConfig config;
    // A work period of 60 seconds with the warning at 25 remaining keeps the test short: 35 ticks
    // lead up to it.
    config.work_minutes = 1;
    config.pre_break_warning_seconds = 25;
    auto created = BreakScheduler::create(config, WorkingHoursConfig{}, host, &milestones);
    app->scheduler = created.scheduler;
    m_receiver = std::make_unique<BreakScheduler::Receiver>(std::move(created.receiver));
    app->scheduler->start_working_internal(PostureCount::Reset);
    // Gives the listener the start of work, so that the later warning is seen as a change from it.
    deliver();
  }

  // One second of the scheduler's loop at the clock's time, and everything it published, in order.
  void tick() {
    app->scheduler->tick(clock.local_now());
    deliver();
  }
  void deliver() {
    // Stops at the first answer that is not a value. Since deliver follows each tick, few
    // snapshots wait here at once; a report of missed snapshots would end the loop as well.
    for (auto received = m_receiver->try_recv(); received.status == Received<TimerState>::Status::Value;
         received = m_receiver->try_recv()) {
      listener.handle(*received.value);
    }
  }

  // What the user sees of the warning: the toast's countdown and the badge's ring.
  std::string frame() {
    const auto views = surfaces().toast().views();
    platform::PanelWindow* badge = surfaces().badge().window();
    // Both must be up for a warning to count; a toast without its badge also reads as no warning.
    if (!views || badge == nullptr) {
      return "no warning";
    }
    // Stays empty when the badge has no Ring view, which is how a spinning ring is told from one
    // that shows a share.
    std::optional<double> ring;
    for (platform::ViewId id = 0; id < badge->views().size(); ++id) {
      if (badge->views()[id].kind == platform::ViewKind::Ring) {
        ring = badge->views()[id].progress;
      }
    }
    const std::string text = surfaces().toast().window()->views()[views->text].text;
    return ring ? fmt::format("{}, ring at {:.2f}", text, *ring) : text + ", ring spinning";
  }
  NativeSurfaces& surfaces() { return surfaces_host->surfaces; }

  std::shared_ptr<SurfacesTimerHost> surfaces_host = std::make_shared<SurfacesTimerHost>();
  TimerEventListener listener{managed, statistics, surfaces_host, clock};

 private:
  std::unique_ptr<BreakScheduler::Receiver> m_receiver;
};

// The tick that raises the warning also counts down and publishes again some milliseconds later; that
// update belongs to the warning's own second. The ring spins until the countdown moves on at the next
// tick, about a second later, and from then on shows the share of the warning that is left.
TEST_F(PreBreakFramesTest, TheBadgesRingSpinsUntilTheCountdownsUpdateFromTheNextTick) {
  // Stops at exactly 25 seconds remaining, one tick short of the warning. The tick at frame 0
  // below raises it.
  while (app->scheduler->get_state().remaining_seconds > 25) {
    clock.advance(std::chrono::seconds(1));
    tick();
  }
  ASSERT_EQ(frame(), "no warning");

  // 40 frames 55 ms apart from the warning's tick on; the loop ticks once a second.
  constexpr auto kFrame = std::chrono::milliseconds(55);
  std::vector<std::string> frames;
  std::vector<std::string> expected;
  // Set to the present, so frame 0 ticks at once.
  auto next_tick = clock.now();
  for (int at = 0; at < 40; ++at) {
    if (clock.now() >= next_tick) {
      tick();
      // Counted from the planned time and not from the frame that noticed it, so the ticks do not
      // drift. Frames fall every 55 ms, so the second tick comes at frame 19 (1045 ms) and the
      // third at frame 37 (2035 ms).
      next_tick += std::chrono::seconds(1);
    }
    frames.push_back(frame());
    clock.advance(kFrame);
    // Worked out from the frame number alone, apart from the scheduler. Frames 0 to 18 lie in the
    // first second, 19 to 36 in the second, 37 to 39 after it. The ring shows the seconds left
    // over the 25 of the warning: 23 / 25 = 0.92 and 22 / 25 = 0.88.
    const auto since_warning = at * kFrame;
    expected.push_back(since_warning < std::chrono::seconds(1)   ? "Short break in 00:24, ring spinning"
                       : since_warning < std::chrono::seconds(2) ? "Short break in 00:23, ring at 0.92"
                                                                 : "Short break in 00:22, ring at 0.88");
  }
  EXPECT_EQ(frames, expected);
}

}  // namespace
}  // namespace halcyra
