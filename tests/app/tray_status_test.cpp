/*
 * Checks the countdown sums and the wording behind the tray menu without building a tray. Small
 * helpers make a timer snapshot and a break configuration, and reading_of joins them with a locale
 * into the TrayReading that compute_tray_status turns into finished texts. The first test calls
 * seconds_until_next_break directly, so a wrong sum shows up apart from wrong formatting. The
 * later tests compare whole lines, titles and button texts in English and Spanish. Three of the
 * tests are tables whose rows run in order, each traced by name so that a failure tells which row
 * broke.
 */
#include "app/tray_status.h"

#include <gtest/gtest.h>

#include <limits>

namespace halcyra {
namespace {

// 4294967295 seconds, the top of the 32-bit range the estimates are held in. As minutes and
// seconds it reads 71582788:15, because 71582788 * 60 + 15 gives the same number.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// total_seconds is set equal to remaining_seconds, so the snapshot looks like a phase that has
// just begun; the expected sums start from the remaining time. Leaving out the completed count
// puts the timer at the start of the break cycle.
TimerState timer(BreakState state, std::uint32_t remaining, std::uint32_t completed = 0,
                 bool paused = false) {
  TimerState snapshot;
  snapshot.state = state;
  snapshot.remaining_seconds = remaining;
  snapshot.total_seconds = remaining;
  snapshot.breaks_completed = completed;
  snapshot.is_paused = paused;
  return snapshot;
}

// The break lengths keep their defaults, and the expected sums count on that with 300 and 900
// seconds. A breaks_until_long of 1 makes each break a long one, and 0 means that no long break is
// due.
BreakConfig config_with(std::uint32_t breaks_until_long, std::uint32_t work_minutes = 25) {
  BreakConfig config;
  config.breaks_until_long = breaks_until_long;
  config.work_minutes = work_minutes;
  return config;
}

// What is not set here keeps the default of TrayReading. Tests that need a meeting, a daily limit
// or a posture countdown set it on the returned value.
TrayReading reading_of(TimerState snapshot, BreakConfig config = {}, std::string locale = "en-US") {
  TrayReading reading;
  reading.timer = snapshot;
  reading.config = config;
  reading.locale = std::move(locale);
  return reading;
}

// The defaults: 25-minute work, 5-minute short and 15-minute long breaks, the long one after every 4.
TEST(NextBreakEstimateTest, WalksTheCycleFromTheCurrentPhase) {
  struct Case {
    const char* name;
    TimerState snapshot;
    BreakConfig config;
    // Empty means that no break of this kind is found ahead, which is not the same as one due in 0
    // seconds.
    std::optional<std::uint32_t> short_seconds;
    std::optional<std::uint32_t> long_seconds;
  };
  // With 600 s left and no break done, the long break is the fourth: 600 plus three rounds of 300
  // break and 1500 work, 6000 in all. A running break is itself the next of its kind, so 120 s
  // left of a short one gives 120. The long one then follows after three work periods and two
  // short breaks: 120 + 3 * 1500 + 2 * 300 = 5220. With breaks_until_long at 0, even a running
  // long break gives no long estimate.
  const Case cases[] = {
      {"working, nothing done yet",
       timer(BreakState::Working, 600, 0),
       {},
       600,
       600 + 300 + 1500 + 300 + 1500 + 300 + 1500},
      {"working before the long break", timer(BreakState::Working, 600, 3), {}, 600 + 900 + 1500, 600},
      {"in a short break", timer(BreakState::ShortBreak, 120, 0), {}, 120, 5220},
      {"in a long break", timer(BreakState::LongBreak, 200, 3), {}, 200 + 1500, 200},
      {"the markers count as working",
       timer(BreakState::PreBreakWarning, 30, 0),
       {},
       30,
       30 + 300 + 1500 + 300 + 1500 + 300 + 1500},
      {"posture marker", timer(BreakState::PostureReminder, 30, 3), {}, 30 + 900 + 1500, 30},
      {"every break long", timer(BreakState::Working, 600, 0), config_with(1), std::nullopt, 600},
      {"no break long, in a long break", timer(BreakState::LongBreak, 200, 0), config_with(0), 1700,
       std::nullopt},
      {"no break long, working", timer(BreakState::Working, 42, 7), config_with(0), 42, std::nullopt},
      {"idle", timer(BreakState::Idle, 1500, 0), {}, std::nullopt, std::nullopt},
      {"daily limit reached", timer(BreakState::DailyLimitReached, 0, 0), {}, std::nullopt, std::nullopt},
      // 50 work periods and 49 short breaks are 99 phases: the 50th work period is the last one visited.
      {"long break within 100 phases", timer(BreakState::Working, 10, 0), config_with(50, 1), 10,
       10 + 49 * (60 + 300)},
      {"long break beyond 100 phases", timer(BreakState::Working, 10, 0), config_with(51, 1), 10,
       std::nullopt},
      {"sums saturate", timer(BreakState::Working, kMax, 0), config_with(4, kMax), kMax, kMax},
      {"the count saturates too", timer(BreakState::ShortBreak, 5, kMax), config_with(3), 5, std::nullopt},
  };
  // The two rows around 100 phases pin the bound of the walk: 51 work periods with 50 breaks
  // between them make 101 phases, so that long break is not reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seconds_until_next_break(c.snapshot, c.config, BreakKind::Short), c.short_seconds);
    // In the last row kMax is a multiple of 3, and a count held there never moves on through the
    // cycle, so no long break turns up. A count that wrapped to 0 would reach one after two more
    // short breaks.
    EXPECT_EQ(seconds_until_next_break(c.snapshot, c.config, BreakKind::Long), c.long_seconds);
  }
}

// The title names the nearer break and a tie goes to the short one. If one estimate is empty the
// other is used, and if both are, the title is empty.
TEST(TrayStatusTest, LinesAndTitleFollowTheNearestBreak) {
  struct Case {
    const char* name;
    TrayReading reading;
    // Lines pad the minutes to two digits, the title does not: 249 s is 04:09 in a line and 4:09
    // in the title. Minutes do not roll over into hours, so 6000 s reads 100:00.
    std::string short_line;
    std::string long_line;
    std::string title;
  };
  // Keep the last two rows together and in this order: the English one proves a change of locale
  // because the Spanish one ran just before it.
  const Case cases[] = {
      {"short first", reading_of(timer(BreakState::Working, 600, 0)), "Next short break: 10:00",
       "Next long break: 100:00", "Short 10:00"},
      {"long first", reading_of(timer(BreakState::Working, 600, 3)), "Next short break: 50:00",
       "Next long break: 10:00", "Long 10:00"},
      {"short break running", reading_of(timer(BreakState::ShortBreak, 120, 0)), "Next short break: 02:00",
       "Next long break: 87:00", "Short 2:00"},
      {"long break running", reading_of(timer(BreakState::LongBreak, 200, 3)), "Next short break: 28:20",
       "Next long break: 03:20", "Long 3:20"},
      {"equal estimates give the short title",
       reading_of(timer(BreakState::Working, kMax, 0), config_with(4, kMax)), "Next short break: 71582788:15",
       "Next long break: 71582788:15", "Short 71582788:15"},
      {"only a long break comes", reading_of(timer(BreakState::Working, 4500, 0), config_with(1)),
       "Next short break: --:--", "Next long break: 75:00", "Long 75:00"},
      {"idle clears the title", reading_of(timer(BreakState::Idle, 1500)), "Next short break: --:--",
       "Next long break: --:--", ""},
      {"Spanish", reading_of(timer(BreakState::Working, 249, 0), {}, "es-ES"),
       "Próximo descanso corto: 04:09", "Próximo descanso largo: 94:09", "Corto 4:09"},
      // The catalogues are kept between refreshes: a change of locale takes the new one.
      {"English again", reading_of(timer(BreakState::Working, 600, 0)), "Next short break: 10:00",
       "Next long break: 100:00", "Short 10:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TrayStatus status = compute_tray_status(c.reading);
    EXPECT_EQ(status.short_line, c.short_line);
    EXPECT_EQ(status.long_line, c.long_line);
    EXPECT_EQ(status.title, c.title);
  }
}

// Either mode replaces the countdown, which would read "Short 10:00" for this timer.
TEST(TrayStatusTest, MeetingAndNoInterruptionsTakeTheTitle) {
  TrayReading reading = reading_of(timer(BreakState::Working, 600, 0));
  reading.no_interruptions = true;
  TrayStatus status = compute_tray_status(reading);
  EXPECT_EQ(status.title, "🌙 Focus");
  EXPECT_FALSE(status.in_meeting);
  EXPECT_EQ(status.no_interruptions_text, "Disable No Interruptions");

  // no_interruptions is still on from above, so this reading has both modes at once and shows that
  // the meeting wins.
  reading.in_meeting = true;
  status = compute_tray_status(reading);
  EXPECT_EQ(status.title, "🎥 Meeting");
  EXPECT_TRUE(status.in_meeting);
  EXPECT_EQ(status.meeting_line, "🎥 In Meeting - Overlays paused");

  reading.locale = "es-ES";
  status = compute_tray_status(reading);
  EXPECT_EQ(status.title, "🎥 Reunión");
  EXPECT_EQ(status.meeting_line, "🎥 En reunión - Overlays pausados");
  // With the meeting over, the other mode, on all along, gets the title back.
  reading.in_meeting = false;
  EXPECT_EQ(compute_tray_status(reading).title, "🌙 Enfoque");
  EXPECT_EQ(compute_tray_status(reading).no_interruptions_text, "Desactivar Sin Interrupciones");
}

// Pausing changes the button text and leaves the title alone: the 600 s still read 10:00.
TEST(TrayStatusTest, APausedTimerKeepsItsFrozenCountdownAndOffersResume) {
  const TrayStatus status = compute_tray_status(reading_of(timer(BreakState::Working, 600, 0, true)));
  EXPECT_EQ(status.title, "Short 10:00");
  EXPECT_EQ(status.pause_resume_text, "Resume");
  EXPECT_EQ(compute_tray_status(reading_of(timer(BreakState::Working, 600, 0, true), {}, "es-ES"))
                .pause_resume_text,
            "Reanudar");
  EXPECT_EQ(compute_tray_status(reading_of(timer(BreakState::Working, 600))).pause_resume_text, "Pause");
}

TEST(TrayStatusTest, WorkedTodayPostureAndClockOut) {
  struct Case {
    const char* name;
    bool limit_enabled;
    float limit_hours;
    std::uint64_t worked;
    std::optional<std::uint32_t> posture;
    std::string work_line;
    std::string clock_out_line;
    std::string posture_line;
  };
  // A limit of 8 hours is 28800 s, so 27000 s worked leaves 1800 s, shown as 0h 30m. Past the
  // limit the rest stays at zero instead of wrapping round, and odd seconds are dropped: the 59 s
  // after 100 hours still show 0m. An empty clock-out line means that the limit is off, and an
  // absent posture countdown shows dashes where 0 shows 00:00.
  const Case cases[] = {
      {"nothing worked, limit off", false, 8.0f, 0, std::nullopt, "Worked today: 0h 0m", "",
       "Posture reminder: --:--"},
      {"half an hour left", true, 8.0f, 27000, 125, "Worked today: 7h 30m", "Clock out in: 0h 30m",
       "Posture reminder: 02:05"},
      {"past the limit", true, 8.0f, 29100, 0, "Worked today: 8h 5m", "Clock out in: 0h 0m",
       "Posture reminder: 00:00"},
      {"hours are not capped", true, 8.0f, 100 * 3600 + 59, std::nullopt, "Worked today: 100h 0m",
       "Clock out in: 0h 0m", "Posture reminder: --:--"},
      {"a limit that is not a number", true, std::numeric_limits<float>::quiet_NaN(), 60, std::nullopt,
       "Worked today: 0h 1m", "Clock out in: 0h 0m", "Posture reminder: --:--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrayReading reading = reading_of(timer(BreakState::Working, 600));
    reading.daily_limit_enabled = c.limit_enabled;
    reading.daily_limit_hours = c.limit_hours;
    reading.worked_today_seconds = c.worked;
    reading.posture_remaining = c.posture;
    const TrayStatus status = compute_tray_status(reading);
    EXPECT_EQ(status.work_today_line, c.work_line);
    EXPECT_EQ(status.clock_out_line, c.clock_out_line);
    EXPECT_EQ(status.posture_line, c.posture_line);
  }
  // daily_limit_hours is not set here, so 7h 0m after one hour worked also pins the default limit
  // of 8 hours.
  TrayReading spanish = reading_of(timer(BreakState::Working, 600), {}, "es-ES");
  spanish.daily_limit_enabled = true;
  spanish.worked_today_seconds = 3600;
  EXPECT_EQ(compute_tray_status(spanish).clock_out_line, "Fin de jornada en: 7h 0m");
  EXPECT_EQ(compute_tray_status(spanish).work_today_line, "Trabajado hoy: 1h 0m");
}

TEST(TrayStatusTest, WithoutTheProgramsStateTheLinesArePlaceholders) {
  // No reading at all gives a single dash, unlike the --:-- of a reading in which no such break is
  // ahead.
  const TrayStatus status = compute_tray_status(std::nullopt);
  EXPECT_EQ(status.short_line, "-");
  EXPECT_EQ(status.long_line, "-");
  EXPECT_EQ(status.posture_line, "-");
  EXPECT_EQ(status.work_today_line, "-");
  EXPECT_TRUE(status.clock_out_line.empty());
  EXPECT_TRUE(status.title.empty());
  // The button texts are absent rather than empty, so a refresh can tell "leave it as it is" from
  // a new text.
  EXPECT_FALSE(status.pause_resume_text.has_value());
  EXPECT_FALSE(status.no_interruptions_text.has_value());
}

TEST(TrayStatusTest, CompactLabelAndHoursMinutes) {
  EXPECT_EQ(compact_break_label("en-US", BreakKind::Short, 249), "Short 4:09");
  EXPECT_EQ(compact_break_label("es-ES", BreakKind::Long, 4500), "Largo 75:00");
  // A locale without texts of its own falls back to English.
  EXPECT_EQ(compact_break_label("fr-FR", BreakKind::Long, 0), "Long 0:00");
  EXPECT_EQ(hours_minutes_text(29100), "8h 5m");
  EXPECT_EQ(clock_out_seconds_left(16.0f, 0), 57600u);
  // Limits out of range are clamped to the ends of the 32-bit result, a huge one to kMax and a
  // negative one to 0.
  EXPECT_EQ(clock_out_seconds_left(1e30f, 0), kMax);
  EXPECT_EQ(clock_out_seconds_left(-2.0f, 0), 0u);
}

}  // namespace
}  // namespace halcyra
