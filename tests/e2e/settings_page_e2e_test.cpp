// The settings page of the real program after the first-run wizard: the page, loaded hidden at start-up,
// shows what the wizard stored once its window is shown, an edit on the page keeps that value in the
// file, and choosing another language redraws the open page.

#include <fstream>

#include "core/json/json.h"
#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"

namespace halcyra::e2e {
namespace {

using SettingsPageTest = ProgramTest;

// What a script answers as text; empty when it fails or answers something else.
std::string script_text(const Session& session, std::string_view body) {
  auto value = session.execute(body);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

::testing::AssertionResult click(const Session& session, std::string_view css) {
  if (auto clicked = session.click(css); !clicked) {
    return ::testing::AssertionFailure() << "click " << css << ": " << clicked.error();
  }
  return ::testing::AssertionSuccess();
}

// The wizard in English with the 50-minute preset; answers once its window is gone.
::testing::AssertionResult finish_onboarding_with_fifty_minutes(const Session& session) {
  if (!session.switch_to_label("onboarding")) {
    return ::testing::AssertionFailure() << "no onboarding window";
  }
  if (!session.find_element("[data-step=\"1\"]")) {
    return ::testing::AssertionFailure() << "the wizard did not show its first step";
  }
  std::vector<std::string_view> clicks = {"[data-testid=\"next\"]", "[data-testid=\"preset-deepwork\"]"};
  for (int step = 3; step <= 6; ++step) {
    clicks.push_back("[data-testid=\"next\"]");
  }
  clicks.push_back("[data-testid=\"start\"]");
  int step = 1;
  for (std::string_view css : clicks) {
    if (auto clicked = click(session, css); !clicked) {
      return clicked;
    }
    // Each "next" must have drawn its step before the following click goes out.
    if (css == "[data-testid=\"next\"]") {
      ++step;
      const std::string selector = "[data-step=\"" + std::to_string(step) + "\"]";
      if (!wait_until([&] { return !text_of(session, selector).empty(); })) {
        return ::testing::AssertionFailure() << "step " << step << " did not show";
      }
    }
  }
  if (!wait_until([&] { return !session.switch_to_label("onboarding"); })) {
    return ::testing::AssertionFailure() << "the wizard's window stayed";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(SettingsPageTest, AnEditAfterOnboardingKeepsTheWizardsChoiceAndANewLanguageRedrawsThePage) {
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().set_implicit_wait(std::chrono::seconds(10)).has_value());
  // The hidden settings page has read the record before the wizard stores anything.
  ASSERT_TRUE(session().switch_to_label("settings"));
  ASSERT_TRUE(session().find_element("[data-testid=\"nav-timers\"]").has_value());
  ASSERT_TRUE(finish_onboarding_with_fifty_minutes(session()));
  const nlohmann::json onboarded = read_settings_file(data_dir() / kSettingsFileName);
  ASSERT_TRUE(onboarded.is_object());
  ASSERT_EQ(onboarded.at("workDurationMinutes"), 50);
  const bool badge_before = onboarded.at("cursorBadgeEnabled").get<bool>();

  ASSERT_TRUE(session().switch_to_label("settings"));
  ASSERT_EQ(invoke("show_settings_window"), CallResult(nullptr));
  ASSERT_TRUE(click(session(), "[data-testid=\"nav-timers\"]"));
  EXPECT_TRUE(wait_until([&] {
    return script_text(session(),
                       "const e = document.getElementById('workDurationMinutes');"
                       "return e ? e.value : '';") == "50";
  })) << "the shown page reads the wizard's work period";
  EXPECT_EQ(text_of(session(), "#workDurationMinutes + .value"), "50 min");

  // An unrelated change, made as a user makes it.
  ASSERT_TRUE(click(session(), "[data-testid=\"nav-notifications\"]"));
  ASSERT_TRUE(
      click(session(), "button[role=\"switch\"][aria-label=\"Show a countdown badge next to the pointer\"]"));
  nlohmann::json saved;
  EXPECT_TRUE(wait_until([&] {
    saved = read_settings_file(data_dir() / kSettingsFileName);
    return saved.is_object() && saved.at("cursorBadgeEnabled") == !badge_before;
  })) << "the page saves the change";
  EXPECT_EQ(saved.at("workDurationMinutes"), 50);
  EXPECT_EQ(saved.at("onboardingCompleted"), true);

  // A new language from the page's own select.
  ASSERT_TRUE(click(session(), "[data-testid=\"nav-general\"]"));
  ASSERT_TRUE(session().find_element("#language").has_value());
  EXPECT_EQ(text_of(session(), "[data-testid=\"nav-timers\"]"), "Timers");
  (void)session().execute(
      "const s = document.getElementById('language'); s.value = 'es-ES';"
      "s.dispatchEvent(new Event('change', {bubbles: true})); return true;");
  EXPECT_TRUE(wait_until([&] {
    return text_of(session(), "[data-testid=\"nav-timers\"]") == "Temporizadores";
  })) << text_of(session(), "[data-testid=\"nav-timers\"]");
  EXPECT_EQ(text_of(session(), "label[for=\"language\"]"), "Idioma");
  EXPECT_TRUE(wait_until([&] {
    saved = read_settings_file(data_dir() / kSettingsFileName);
    return saved.is_object() && saved.at("locale") == "es-ES";
  }));
  EXPECT_EQ(invoke("get_locale"), CallResult("es-ES"));
  EXPECT_EQ(saved.at("workDurationMinutes"), 50);
  EXPECT_EQ(saved.at("cursorBadgeEnabled"), !badge_before);
}

}  // namespace
}  // namespace halcyra::e2e
