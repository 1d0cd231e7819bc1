// The settings commands through the real program: a new language reaching its pages, a stored change
// reaching the timer and the file, and a refused change leaving the file alone.

#include <fstream>

#include "core/json/json.h"
#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"

namespace halcyra::e2e {
namespace {

// The tests write onboarded settings, start the program and switch to its settings page before the
// first invoke, because commands are sent from inside a page. They then compare a command's answer
// with what the page, the timer and the stored file show. The file is read from disk as soon as
// the command answers, with no wait, so a save still pending at that moment would fail the test.
// Effects that reach a page are polled for instead.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsCommandsProgramTest : public ProgramTest {
 protected:
  std::filesystem::path settings_file() const { return data_dir() / kSettingsFileName; }

  // The text the page shows in its first paragraph, once the page has one.
  std::string first_paragraph() const {
    // Before the page has drawn its paragraph, querySelector gives null; the script then answers
    // '' so that a caller can keep polling.
    auto text =
        session().execute("const p = document.querySelector('main p'); return p ? p.textContent : '';");
    return text && text->is_string() ? text->get<std::string>() : std::string();
  }
};

TEST_F(SettingsCommandsProgramTest, ANewLanguageReachesAListeningPageAndItsTexts) {
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  // The page for "/" shows translated texts through the shared layout.
  ASSERT_TRUE(session().navigate("halcyra://localhost/").has_value());
  // Seeing the English text first proves that the later Spanish text is a change on a page already
  // drawn.
  ASSERT_TRUE(wait_until([&] { return first_paragraph() == "Halcyra is running in the background."; }))
      << first_paragraph();
  // The last argument is the driver's callback. It is called only once listen has settled, so
  // set_locale cannot go out before the listener exists. A failed listen answers its error as
  // text, which does not equal true.
  auto listening = session().execute_async(R"(
    const done = arguments[arguments.length - 1];
    window.__locales = [];
    window.__HALCYRA_SHELL__.event.listen('locale-changed', (event) => window.__locales.push(event.payload))
      .then(() => done(true), (error) => done(String(error)));)");
  ASSERT_EQ(listening, DriverResult(true));

  EXPECT_EQ(invoke("set_locale", {{"locale", "es-ES"}}), CallResult(nullptr));

  // The whole list is compared, so a different payload, or a second event already collected, does
  // not match.
  EXPECT_TRUE(wait_until([&] {
    return session().execute("return window.__locales;") == DriverResult(nlohmann::json::array({"es-ES"}));
  }));
  EXPECT_TRUE(wait_until([&] { return first_paragraph() == "Halcyra se está ejecutando en segundo plano."; }))
      << first_paragraph();
  EXPECT_EQ(invoke("get_locale"), CallResult("es-ES"));
  EXPECT_EQ(nlohmann::json::parse(read_file(settings_file())).at("locale"), "es-ES");
}

TEST_F(SettingsCommandsProgramTest, AStoredChangeReachesTheTimerAndTheFile) {
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  // 25 minutes * 60 = 1500 seconds, the length before the change.
  ASSERT_EQ(invoke("get_timer_state").value().at("totalSeconds"), 1500);

  (*settings)["workDurationMinutes"] = 10;
  EXPECT_EQ(invoke("update_settings", {{"newSettings", *settings}}), CallResult(nullptr));
  EXPECT_EQ(nlohmann::json::parse(read_file(settings_file())).at("workDurationMinutes"), 10);

  // The next work period runs with the new length.
  ASSERT_EQ(invoke("skip_break"), CallResult(nullptr));
  auto state = invoke("get_timer_state");
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(state->at("state"), "working");
  // 10 minutes * 60 = 600.
  EXPECT_EQ(state->at("totalSeconds"), 600);
}

TEST_F(SettingsCommandsProgramTest, ARefusedChangeLeavesTheFileByteForByte) {
  write_onboarded_settings();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  const std::string before = read_file(settings_file());

  nlohmann::json duplicate = *settings;
  // This value is valid by itself: if the refusal came after part of the record was applied,
  // get_settings below would show 40.
  duplicate["workDurationMinutes"] = 40;
  duplicate["shortcutNoInterruptions"] = "CmdOrCtrl+Shift+S";
  EXPECT_EQ(invoke("update_settings", {{"newSettings", duplicate}}),
            CallResult(std::unexpect,
                       "Shortcut \"CmdOrCtrl+Shift+S\" is already assigned to skip_break. Choose a "
                       "different combination."));
  nlohmann::json out_of_range = *settings;
  // 20 is above the limit of 16, and this copy has no clashing shortcut, so the range alone causes
  // the refusal.
  out_of_range["dailyWorkLimitHours"] = 20;
  EXPECT_EQ(invoke("update_settings", {{"newSettings", out_of_range}}),
            CallResult(std::unexpect, "Daily work limit must be between 1 and 16 hours"));

  EXPECT_EQ(read_file(settings_file()), before);
  // The running program's own record must be unchanged too, not just the file.
  EXPECT_EQ(invoke("get_settings"), settings);
  EXPECT_EQ(invoke("get_timer_state").value().at("totalSeconds"), 1500);
}

}  // namespace
}  // namespace halcyra::e2e
