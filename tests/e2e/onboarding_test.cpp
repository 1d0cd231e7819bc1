// The first-run wizard of the real program, clicked through as a new user would, from a fresh home.

#include <fstream>

#include "core/json/json.h"
#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"

namespace halcyra::e2e {
namespace {

using OnboardingTest = ProgramTest;

// Clicks and waits until the wizard shows the step it should show next.
::testing::AssertionResult click_to_step(const Session& session, std::string_view css, int step) {
  if (auto clicked = session.click(css); !clicked) {
    return ::testing::AssertionFailure() << "click " << css << ": " << clicked.error();
  }
  // For step 2 the selector is [data-step="2"]. The step counts as shown only once it has text, so
  // a caller's next click cannot come before the wizard has moved on.
  const std::string selector = "[data-step=\"" + std::to_string(step) + "\"]";
  if (!wait_until([&] { return !text_of(session, selector).empty(); })) {
    return ::testing::AssertionFailure() << "step " << step << " did not show after " << css;
  }
  return ::testing::AssertionSuccess();
}

// The choices are followed to three places: the running timer, the settings file and a second
// start. The deep work preset has to turn up as 50, 10, 30 and 3 in the file and as 50 * 60 = 3000
// seconds in the timer.
TEST_F(OnboardingTest, ANewUserChoosesSpanishDeepWorkAndStrictAndTheTimerStartsWithThem) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("onboarding"));
  ASSERT_TRUE(session().set_implicit_wait(std::chrono::seconds(10)).has_value());
  ASSERT_TRUE(session().find_element("[data-step=\"1\"]").has_value());
  const std::string english_title = text_of(session(), "h1");

  ASSERT_TRUE(session().click("[data-testid=\"language-es-ES\"]").has_value());
  EXPECT_TRUE(wait_until([&] {
    const std::string title = text_of(session(), "h1");
    // An empty title also differs from the English one, so it is ruled out first; otherwise a
    // heading caught while it is redrawn would count as translated.
    return !title.empty() && title != english_title;
  })) << "the page switches its language at once";
  ASSERT_TRUE(click_to_step(session(), "[data-testid=\"next\"]", 2));
  ASSERT_TRUE(session().click("[data-testid=\"preset-deepwork\"]").has_value());
  ASSERT_TRUE(click_to_step(session(), "[data-testid=\"next\"]", 3));
  ASSERT_TRUE(session().click("[data-testid=\"discipline-strict\"]").has_value());
  ASSERT_TRUE(click_to_step(session(), "[data-testid=\"next\"]", 4));
  // Steps 4 and 5 are passed without a choice, so the posture, sound and working hours values
  // checked further down are ones this test never set.
  ASSERT_TRUE(click_to_step(session(), "[data-testid=\"next\"]", 5));
  ASSERT_TRUE(click_to_step(session(), "[data-testid=\"next\"]", 6));
  ASSERT_TRUE(session().click("[data-testid=\"start\"]").has_value());

  EXPECT_TRUE(wait_until([&] { return !session().switch_to_label("onboarding"); })) << "the window is gone";
  // The session's current window has just closed and scripts need a live page, so another window
  // must be chosen before invoke() can run.
  ASSERT_TRUE(session().switch_to_label("settings"));
  auto timer = invoke("get_timer_state");
  ASSERT_TRUE(timer.has_value()) << timer.error();
  EXPECT_EQ(timer->at("state"), "working");
  EXPECT_EQ(timer->at("totalSeconds"), 50 * 60);

  const nlohmann::json stored = read_settings_file(data_dir() / kSettingsFileName);
  // A file that is missing or does not parse comes back as a discarded value, which is no object;
  // stopping here keeps at() from throwing below.
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.at("workDurationMinutes"), 50);
  EXPECT_EQ(stored.at("shortBreakMinutes"), 10);
  EXPECT_EQ(stored.at("longBreakMinutes"), 30);
  EXPECT_EQ(stored.at("breaksUntilLong"), 3);
  EXPECT_EQ(stored.at("breakDiscipline"), "strict");
  EXPECT_EQ(stored.at("locale"), "es-ES");
  EXPECT_EQ(stored.at("postureReminderEnabled"), true);
  EXPECT_EQ(stored.at("soundEnabled"), true);
  EXPECT_EQ(stored.at("workingHours").at("enabled"), false);
  EXPECT_EQ(stored.at("onboardingCompleted"), true);

  // The next start goes straight to work.
  (void)session().execute("window.__HALCYRA_SHELL__.process.exit(0); return true;");
  // The first copy must be gone before the next start, since one data folder has one running copy.
  // A timeout gives no status and so fails here too.
  ASSERT_EQ(wait_for_exit(), 0);
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  EXPECT_TRUE(wait_until([&] {
    auto again = invoke("get_timer_state");
    return again && again->at("state") == "working" && again->at("totalSeconds") == 50 * 60;
  }));
  EXPECT_FALSE(session().switch_to_label("onboarding"));
}

// The sprint preset is picked before the close request so that keeping the choices and dropping
// them leave different files: skipping has to end in 25 minutes and relaxed discipline.
TEST_F(OnboardingTest, ACloseRequestAsksWhetherToSkipAndSkippingAppliesTheInitialChoices) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("onboarding"));
  ASSERT_TRUE(session().set_implicit_wait(std::chrono::seconds(10)).has_value());
  ASSERT_TRUE(session().find_element("[data-step=\"1\"]").has_value());
  ASSERT_TRUE(click_to_step(session(), "[data-testid=\"next\"]", 2));
  ASSERT_TRUE(session().click("[data-testid=\"preset-sprints\"]").has_value());

  (void)session().execute("window.__HALCYRA_SHELL__.window.getCurrentWindow().close(); return true;");

  ASSERT_TRUE(session().find_element("[role=\"dialog\"]").has_value()) << "the skip confirmation shows";
  // Switching works only while the window exists, so this shows that the close request was held
  // back.
  EXPECT_TRUE(session().switch_to_label("onboarding")) << "the window stays";
  ASSERT_TRUE(session().click("[data-testid=\"skip-confirm\"]").has_value());

  EXPECT_TRUE(wait_until([&] { return !session().switch_to_label("onboarding"); }));
  const nlohmann::json stored = read_settings_file(data_dir() / kSettingsFileName);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.at("workDurationMinutes"), 25) << "the initial choices, not the sprint preset";
  EXPECT_EQ(stored.at("breakDiscipline"), "relaxed");
  EXPECT_EQ(stored.at("onboardingCompleted"), true);
}

TEST_F(OnboardingTest, WithNothingToShowTheTrayIconTheMiniPanelShowsAfterTheWizardWhateverItsSetting) {
  // This display runs neither a StatusNotifierItem host nor an XEmbed tray, as stock GNOME does: the tray
  // icon is built but seen nowhere.
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("onboarding"));
  ASSERT_TRUE(session().set_implicit_wait(std::chrono::seconds(10)).has_value());
  ASSERT_TRUE(session().find_element("[data-step=\"1\"]").has_value());
  (void)session().execute("window.__HALCYRA_SHELL__.window.getCurrentWindow().close(); return true;");
  ASSERT_TRUE(session().click("[data-testid=\"skip-confirm\"]").has_value());
  ASSERT_TRUE(wait_until([&] { return !session().switch_to_label("onboarding"); }));

  ASSERT_TRUE(wait_until([&] { return session().switch_to_label("mini-panel"); })) << "no mini panel";
  // A script that fails gives an error, which does not equal 3, so the poll tries again until the
  // page has drawn its three buttons.
  EXPECT_TRUE(wait_until([&] {
    return session().execute("return document.querySelectorAll('.controls button').length;") ==
           DriverResult(3);
  })) << "the panel stands in for the tray with its buttons";
  const nlohmann::json stored = read_settings_file(data_dir() / kSettingsFileName);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.at("miniPanelEnabled"), false) << "the setting itself is left as it was";
}

TEST_F(OnboardingTest, ASecondLaunchDuringTheWizardBringsTheWizardForwardAndOpensNoSettingsWindow) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("onboarding"));
  ASSERT_TRUE(session().set_implicit_wait(std::chrono::seconds(10)).has_value());
  ASSERT_TRUE(session().find_element("[data-step=\"1\"]").has_value());

  DirectRun second;
  {
    ScopedEnv no_runtime_folder("XDG_RUNTIME_DIR", nullptr);
    second = run_directly({"--minimized"}, std::chrono::seconds(10));
  }
  EXPECT_EQ(second.status, 0) << second.standard_error;

  // The settings window, made hidden at start, stays so: nothing comes over the wizard.
  ASSERT_TRUE(session().switch_to_label("settings"));
  // Here the timeout is the good outcome: a passing run spends the whole three seconds, and a
  // single poll that finds the page visible fails the test.
  EXPECT_FALSE(wait_until(
      [&] { return session().execute("return document.visibilityState;") == DriverResult("visible"); },
      std::chrono::seconds(3)));
  // program_output() holds what the first copy wrote, while the second one's errors go to a file
  // of their own, so this line shows that the message got across.
  EXPECT_NE(program_output().find("Onboarding is not finished; bringing its window forward"),
            std::string::npos)
      << "the running copy heard of the launch:\n"
      << program_output();
  // Visibility and focus are asked of the session's current page, so the session must come back
  // from the settings window first. Focus is checked as well because a page can be visible without
  // being in front.
  ASSERT_TRUE(session().switch_to_label("onboarding"));
  EXPECT_EQ(session().execute("return document.visibilityState;"), DriverResult("visible"));
  EXPECT_EQ(session().execute("return document.hasFocus();"), DriverResult(true));
}

}  // namespace
}  // namespace halcyra::e2e
