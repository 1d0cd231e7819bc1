// The break on screen through the real program: a work period of no length ends at the first tick, the
// break windows open on both screens of the test layout with the break page, and the page's buttons act
// by the break discipline; the clock-out screen comes when the daily limit is reached.

#include <nlohmann/json.hpp>
#include <string>

#include "e2e/program_fixture.h"
#include "settings/app_settings.h"
#include "settings/settings_manager.h"
#include "shell/geometry.h"

namespace halcyra::e2e {
namespace {

class BreakOnScreenTest : public ProgramTest {
 protected:
  // The first break comes at the first tick: the work period has no length.
  void write_break_at_once(BreakDiscipline discipline) {
    AppSettings settings = quiet_settings();
    settings.work_duration_minutes = 0;
    settings.break_discipline = discipline;
    ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  }

  // Switches to the window's page once it exists and its break page has shown its content.
  bool shown(std::string_view label) {
    return wait_until(
        [&] {
          if (!session().switch_to_label(label)) {
            return false;
          }
          auto visible = session().execute(
              "const main = document.querySelector('main.content');"
              "return !!main && main.classList.contains('visible') && !!document.querySelector('h1');");
          return visible && *visible == true;
        },
        std::chrono::seconds(30));
  }

  std::string text_of(std::string_view selector) {
    auto text = session().execute(
        "const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;",
        nlohmann::json::array({selector}));
    return text && text->is_string() ? text->get<std::string>() : std::string("(none)");
  }

  // Clicks after the script has answered: a click that closes the window at once would otherwise take
  // the script's answer with it.
  DriverResult click_later(std::string_view selector) {
    return session().execute(
        "const e = document.querySelector(arguments[0]);"
        "if (!e) { return false; }"
        "setTimeout(() => e.click(), 0);"
        "return true;",
        nlohmann::json::array({selector}));
  }

  bool window_exists(std::string_view label) {
    auto handles = session().window_handles();
    if (!handles) {
      return false;
    }
    for (const auto& handle : *handles) {
      if (session().switch_to(handle)) {
        auto found =
            session().execute("return window.__HALCYRA_IPC__ ? window.__HALCYRA_IPC__.label : null;");
        if (found && *found == label) {
          return true;
        }
      }
    }
    return false;
  }

  // How the title lies on the page when it reads `text`: the number of lines it takes and whether it
  // stays inside the window. Swapping the words keeps the page's own layout rules, so one break shows how
  // every title of the language would be laid out.
  nlohmann::json title_layout(std::string_view text) {
    auto layout = session().execute(
        "const h1 = document.querySelector('h1');"
        "h1.textContent = arguments[0];"
        "const range = document.createRange();"
        "range.selectNodeContents(h1);"
        "const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));"
        "const box = range.getBoundingClientRect();"
        "return {lines: tops.size, inside: box.left >= 0 && box.right <= window.innerWidth,"
        "        fontSize: getComputedStyle(h1).fontSize};",
        nlohmann::json::array({text}));
    return layout ? *layout : nlohmann::json(layout.error());
  }

  ScopedEnv two_screens{kMonitorLayoutVariable, "960x1080+0+0;960x1080+960+0"};
};

TEST_F(BreakOnScreenTest, ABreakFillsBothScreensAndSkipInRelaxedDisciplineEndsIt) {
  write_break_at_once(BreakDiscipline::Relaxed);
  ASSERT_TRUE(start_program());

  for (std::string_view label : {"overlay-1", "overlay-0"}) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(shown(label));
    EXPECT_EQ(text_of("h1"), "Take a Short Break");
    EXPECT_EQ(text_of("[data-testid=countdown]").size(), 5u);
    EXPECT_EQ(session().execute("return [window.innerWidth, window.innerHeight];"),
              DriverResult(nlohmann::json::array({960, 1080})));
  }
  EXPECT_EQ(text_of("[data-action=skip]"), "Skip Break »");

  // The work period after the skip must not end at once as the first one did, or the next break would
  // open before the test looks.
  ASSERT_TRUE(session().switch_to_label("settings"));
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  (*settings)["workDurationMinutes"] = 25;
  auto updated = invoke("update_settings", {{"newSettings", *settings}});
  ASSERT_TRUE(updated.has_value()) << updated.error();
  ASSERT_TRUE(session().switch_to_label("overlay-0"));

  auto clicked = click_later("[data-action=skip]");
  ASSERT_EQ(clicked, DriverResult(true)) << (clicked ? "" : clicked.error());

  EXPECT_TRUE(wait_until([&] { return !window_exists("overlay-0") && !window_exists("overlay-1"); }));
  ASSERT_TRUE(session().switch_to_label("settings"));
  EXPECT_EQ(invoke("get_timer_state").value().at("state"), "working");
}

TEST_F(BreakOnScreenTest, EverySpanishTitleKeepsToOneLineAtItsSizeOnLargeAndSmallScreens) {
  // Screens on top of each other: each break window takes its own screen's size.
  ScopedEnv screens(kMonitorLayoutVariable, "1920x1080+0+0;1920x1200+0+0;1280x1024+0+0;1280x720+0+0");
  AppSettings settings = quiet_settings();
  settings.work_duration_minutes = 0;
  settings.locale = "es-ES";
  ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  ASSERT_TRUE(start_program());

  struct Screen {
    std::string_view label;
    std::string_view font_size;
  };
  // The title's size by the window's height: 3.5rem above 1080 pixels, 3rem up to 1080, 2.5rem up to 800.
  const Screen screens_shown[] = {
      {"overlay-0", "48px"}, {"overlay-1", "56px"}, {"overlay-2", "48px"}, {"overlay-3", "40px"}};
  for (const auto& screen : screens_shown) {
    SCOPED_TRACE(screen.label);
    ASSERT_TRUE(shown(screen.label));
    EXPECT_EQ(text_of("h1"), "Toma un descanso corto");
    for (std::string_view title : {"Toma un descanso corto", "Toma un descanso largo",
                                   "Vista previa del descanso", "¡Hora de terminar!"}) {
      SCOPED_TRACE(title);
      EXPECT_EQ(title_layout(title),
                nlohmann::json({{"lines", 1}, {"inside", true}, {"fontSize", screen.font_size}}));
    }
  }
}

TEST_F(BreakOnScreenTest, StrictDisciplineOffersNoWayOut) {
  write_break_at_once(BreakDiscipline::Strict);
  ASSERT_TRUE(start_program());

  ASSERT_TRUE(shown("overlay-0"));

  EXPECT_EQ(session().execute("return document.querySelectorAll('.buttons button').length;"),
            DriverResult(0));
  EXPECT_EQ(text_of(".badge"), "Strict Mode");
  EXPECT_EQ(invoke("skip_break"),
            CallResult(std::unexpected(std::string("Skip not allowed in current discipline mode"))));
}

TEST_F(BreakOnScreenTest, TheClockOutScreenComesWhenTheDailyLimitIsReached) {
  AppSettings settings = quiet_settings();
  settings.daily_work_limit_enabled = true;
  settings.daily_work_limit_hours = 0.0001f;  // a fraction of a second: reached at the first worked second
  ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  ASSERT_TRUE(start_program());

  ASSERT_TRUE(shown("overlay-1"));
  ASSERT_TRUE(shown("overlay-0"));
  EXPECT_EQ(text_of("h1"), "Time to Clock Out!");
  EXPECT_EQ(text_of("[data-testid=limit]"), "0.0001h");

  auto closed = click_later("[data-action=close]");
  ASSERT_EQ(closed, DriverResult(true)) << (closed ? "" : closed.error());
  EXPECT_TRUE(wait_until([&] { return !window_exists("overlay-0") && !window_exists("overlay-1"); }));
}

// The time of day on the break screen follows the system's time format (LC_TIME), not the page language:
// an English page on a 24-hour system writes 14:30.
struct ClockCase {
  const char* lang;
  const char* pattern;  // a JavaScript regular expression for the clock's text
  const char* hour_cycle;
};

class BreakClockTest : public BreakOnScreenTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(BreakClockTest, TheTimeOfDayIsWrittenOnTheSystemsClock) {
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv time("LC_TIME", nullptr);
  ScopedEnv lang("LANG", GetParam().lang);
  write_break_at_once(BreakDiscipline::Relaxed);
  ASSERT_TRUE(start_program());

  ASSERT_TRUE(shown("overlay-0"));
  auto clock = session().execute(
      "const text = document.querySelector('.clock').textContent.trim();"
      "return [text, new RegExp(arguments[0]).test(text), document.documentElement.lang];",
      nlohmann::json::array({GetParam().pattern}));
  ASSERT_TRUE(clock.has_value()) << clock.error();
  EXPECT_EQ((*clock)[1], true) << (*clock)[0];
  EXPECT_EQ((*clock)[2], "en-US");
  EXPECT_EQ(invoke("get_time_format"), CallResult(nlohmann::json({{"hourCycle", GetParam().hour_cycle}})));
}

INSTANTIATE_TEST_SUITE_P(Locales, BreakClockTest,
                         ::testing::Values(ClockCase{"C.UTF-8", R"(^\d\d:\d\d$)", "h23"},
                                           ClockCase{"en_US.UTF-8", R"(^\d\d:\d\d\s[AP]M$)", "h12"}),
                         [](const ::testing::TestParamInfo<ClockCase>& locale) {
                           return std::string(locale.param.hour_cycle);
                         });

}  // namespace
}  // namespace halcyra::e2e
