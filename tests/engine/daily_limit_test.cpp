/*
 * Checks the daily work limit from the arithmetic up to the clock-out screen. A step compares
 * today's worked time with the limit, moves the timer to DailyLimitReached and marks the local
 * date. The handler, called by hand here, then either plays the sound and shows the screen or,
 * during a meeting or a no-interruptions period, sets the deferred flag and starts work again,
 * leaving a later step to trigger once more. The dismiss command closes the screen and returns to
 * work.
 */
#include "engine/daily_limit.h"

#include <cmath>
#include <limits>

#include "core/json/json.h"
#include "engine_app_fixture.h"

namespace halcyra::testing {
namespace {

using enum BreakState;

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Converting a float to an integer type it does not fit is undefined in C++, so the range must be
// tested on the product, before the cast. Negative values and NaN give 0; values beyond 64 bits
// give the largest one.
TEST(DailyLimitSecondsTest, ProductIsCheckedBeforeItIsConverted) {
  const std::pair<float, std::uint64_t> cases[] = {
      {8.0f, 28800},
      {7.5f, 27000},
      {1.0f, 3600},
      {0.0f, 0},
      {-1.0f, 0},
      {std::nanf(""), 0},
      {std::numeric_limits<float>::infinity(), kMax64},
      {-std::numeric_limits<float>::infinity(), 0},
      {1e16f, kMax64},  // 3.6e19 seconds do not fit in 64 bits
      {1e6f, 3600000000ull},
      {std::numeric_limits<float>::max(), kMax64},
  };
  for (auto [hours, seconds] : cases) {
    SCOPED_TRACE(hours);
    EXPECT_EQ(daily_limit_seconds(hours), seconds);
  }
}

TEST(DailyWorkProgressTest, ProgressAgainstTheLimit) {
  struct Case {
    bool enabled;
    float hours;
    std::uint64_t worked;
    const char* json;
  };
  // Remaining time stops at 0 and progress at 100: 30000 of 28800 seconds would otherwise be about
  // 104 percent. A limit of 0 hours counts as fully reached, not as 0 divided by 0. With the limit
  // off the derived values are null, but limitHours still shows the setting.
  const Case cases[] = {
      {true, 8.0f, 14400,
       R"({"workedSeconds":14400,"limitSeconds":28800,"remainingSeconds":14400,"progressPercentage":50.0,"limitEnabled":true,"limitHours":8.0})"},
      {true, 8.0f, 30000,
       R"({"workedSeconds":30000,"limitSeconds":28800,"remainingSeconds":0,"progressPercentage":100.0,"limitEnabled":true,"limitHours":8.0})"},
      {true, 7.5f, 0,
       R"({"workedSeconds":0,"limitSeconds":27000,"remainingSeconds":27000,"progressPercentage":0.0,"limitEnabled":true,"limitHours":7.5})"},
      {true, 0.0f, 0,
       R"({"workedSeconds":0,"limitSeconds":0,"remainingSeconds":0,"progressPercentage":100.0,"limitEnabled":true,"limitHours":0.0})"},
      {false, 8.0f, 500,
       R"({"workedSeconds":500,"limitSeconds":null,"remainingSeconds":null,"progressPercentage":null,"limitEnabled":false,"limitHours":8.0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    AppSettings settings;
    settings.daily_work_limit_enabled = c.enabled;
    settings.daily_work_limit_hours = c.hours;
    EXPECT_EQ(json::to_text(daily_work_progress(settings, c.worked)), c.json);
  }
}

class DailyLimitTest : public EngineAppTest {
 protected:
  // Counts `seconds` of work into the running statistics session.
  void work(std::uint64_t seconds) {
    // The seconds go straight into the statistics without ticking the timer, so a full day can be
    // booked while the timer stays in its work phase.
    app->statistics->start_work_session();
    app->statistics->increment_active_session(seconds);
  }
  void step() { run_daily_limit_step(*app, *host, clock); }
};

TEST_F(DailyLimitTest, ProgressCommandAddsTheRunningSessionToTodaysTotal) {
  // 10000 seconds in a finished session plus 4400 in the running one make 14400, half of the
  // limit.
  work(10000);
  app->statistics->end_work_session();
  work(4400);
  EXPECT_EQ(
      registry.call("get_daily_work_progress"),
      R"({"workedSeconds":14400,"limitSeconds":28800,"remainingSeconds":14400,"progressPercentage":50.0,"limitEnabled":true,"limitHours":8.0})");
  edit_settings([](AppSettings& s) { s.daily_work_limit_enabled = false; });
  EXPECT_EQ(
      registry.call("get_daily_work_progress"),
      R"({"workedSeconds":14400,"limitSeconds":null,"remainingSeconds":null,"progressPercentage":null,"limitEnabled":false,"limitHours":8.0})");
}

TEST_F(DailyLimitTest, TriggersWhenTheWorkedTimeReachesTheLimitOncePerLocalDate) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  // One second short of 8 hours; the next second makes the two equal, and equal already triggers.
  work(28799);
  step();
  EXPECT_EQ(timer_state().state, Working);

  app->statistics->increment_active_session(1);
  step();
  EXPECT_EQ(timer_state(), timer(DailyLimitReached, 0, 0));
  EXPECT_TRUE(app->daily_limit_notified->load());
  EXPECT_EQ(*app->daily_limit_notified_date->lock(), "2026-03-02");
  auto logged = logs.find("Daily work limit reached, triggering notification");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("work_today_secs")->text, "28800");
  EXPECT_EQ(logged[0].field("limit_secs")->text, "28800");

  // Dismissed: more work on the same local date brings no second trigger.
  EXPECT_EQ(registry.call("dismiss_daily_limit"), "null");
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  app->statistics->increment_active_session(600);
  step();
  EXPECT_EQ(timer_state().state, Working);

  // The next local date compares again.
  clock.advance(std::chrono::hours(24));
  // The worked total is still over the limit, so the changed date alone lets the step trigger
  // again.
  step();
  EXPECT_EQ(timer_state().state, DailyLimitReached);
  EXPECT_EQ(*app->daily_limit_notified_date->lock(), "2026-03-03");
}

TEST_F(DailyLimitTest, TheMarkFollowsTheLocalDateWhileWorkedTimeFollowsTheUtcDate) {
  // East of UTC, just after local midnight: the UTC date, and so the worked time, is still yesterday's.
  clock.set_utc_offset(std::chrono::minutes(120));
  // At two hours ahead, 23:00 on 2 March is 21:00 UTC, and 00:30 on 3 March is 22:30 UTC, still 2
  // March. The 28800 seconds therefore still count at the second step, while the local date no
  // longer matches the mark.
  clock.set_local(std::chrono::year{2026} / 3 / 2, 23, 0);
  app->scheduler->start_working_internal(PostureCount::Reset);
  work(28800);
  step();
  ASSERT_EQ(timer_state().state, DailyLimitReached);
  app->scheduler->start_working_internal(PostureCount::Reset);
  clock.set_local(std::chrono::year{2026} / 3 / 3, 0, 30);
  step();
  EXPECT_EQ(timer_state().state, DailyLimitReached);
  EXPECT_EQ(*app->daily_limit_notified_date->lock(), "2026-03-03");
}

TEST_F(DailyLimitTest, NothingHappensWhileTheLimitIsOffNotEvenTheOwedScreen) {
  edit_settings([](AppSettings& s) { s.daily_work_limit_enabled = false; });
  app->scheduler->start_working_internal(PostureCount::Reset);
  // Sets the flag that would normally bring back a held-back screen, so the test covers both ways
  // to trigger: the owed screen and worked time far over the limit.
  app->daily_limit_deferred->store(true);
  work(100000);
  step();
  EXPECT_EQ(timer_state().state, Working);
  EXPECT_FALSE(app->daily_limit_notified->load());
}

TEST_F(DailyLimitTest, HeldBackDuringAMeetingAndShownOnceItEnds) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  work(28800);
  step();
  ASSERT_EQ(timer_state().state, DailyLimitReached);
  forget();

  // The listener sees the change while a meeting runs: no screen, no sound, a fresh work phase.
  handle_daily_limit_reached(*app, *host, /*in_meeting=*/true, /*no_interruptions=*/false);
  EXPECT_TRUE(app->daily_limit_deferred->load());
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  EXPECT_TRUE(host->calls().empty());
  auto deferred = logs.find("Daily limit reached during suppression, deferring notification");
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred[0].field("in_meeting")->text, "true");

  // Today's date is already marked, so the deferred flag is what brings the limit back. A meeting
  // and the no-interruptions switch each hold it back alone; the step triggers only when both are
  // off.
  host->in_meeting = true;
  step();
  EXPECT_EQ(timer_state().state, Working);

  host->in_meeting = false;
  app->no_interruptions->store(true);
  step();
  EXPECT_EQ(timer_state().state, Working);

  app->no_interruptions->store(false);
  step();
  EXPECT_EQ(timer_state().state, DailyLimitReached);
  EXPECT_EQ(logs.find("Suppression ended, showing deferred daily limit notification").size(), 1u);
  EXPECT_TRUE(app->daily_limit_deferred->load());  // cleared only when the screen is shown

  forget();
  // With nothing suppressing it, the handler plays the sound before it opens the windows, clears
  // the flag and leaves the timer at the limit until the user dismisses it.
  handle_daily_limit_reached(*app, *host, false, false);
  EXPECT_FALSE(app->daily_limit_deferred->load());
  EXPECT_EQ(host->calls(), (std::vector<std::string>{
                               "play_notification_sound bell",
                               "show_break_overlay_windows overlay?type=clockout&theme=clockout short"}));
  EXPECT_EQ(timer_state().state, DailyLimitReached);
}

TEST_F(DailyLimitTest, AFailedClockOutScreenIsLoggedAndTheTimerStaysAtTheLimit) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  app->scheduler->trigger_daily_limit_reached();
  edit_settings([](AppSettings& s) { s.sound_clock_out = "chime"; });
  // The sound has already been played when the windows fail, and the handler logs the error
  // instead of passing it on.
  host->show_overlay_result = std::unexpected(std::string("no screens"));
  forget();
  handle_daily_limit_reached(*app, *host, false, false);
  auto failed = logs.find("Failed to show clock-out overlay");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].field("error")->text, "no screens");
  EXPECT_EQ(host->calls().front(), "play_notification_sound chime");
  EXPECT_EQ(timer_state().state, DailyLimitReached);
}

TEST_F(DailyLimitTest, DismissStartsWorkClosesTheWindowsAndReports) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  app->scheduler->trigger_daily_limit_reached();
  // The timer was moved to the limit directly, not by a step, so the mark is set by hand.
  // Dismissing must leave it set.
  app->daily_limit_notified->store(true);
  forget();
  EXPECT_EQ(registry.call("dismiss_daily_limit"), "null");
  EXPECT_EQ(timer_state(), timer(Working, 1500, 1500));
  EXPECT_EQ(host->calls(),
            (std::vector<std::string>{"hide_break_overlay_windows", "track_event daily_limit_dismissed"}));
  EXPECT_EQ(host->events.events().back().properties, (nlohmann::json{{"action", "continue_working"}}));
  EXPECT_TRUE(app->daily_limit_notified->load());
}

}  // namespace
}  // namespace halcyra::testing
