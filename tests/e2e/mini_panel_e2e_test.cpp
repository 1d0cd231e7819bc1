// The mini panel of the real program: where it appears, what it shows, and that a dragged panel stays
// where the user put it when the settings are saved.

#include "core/json/json.h"
#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"
#include "support/child_process.h"

namespace halcyra::e2e {
namespace {

class MiniPanelProgramTest : public ProgramTest {
 protected:
  void write_settings_with_panel() {
    AppSettings settings = AppSettings::defaults();
    settings.onboarding_completed = true;
    settings.autostart_enabled = false;
    settings.mini_panel_enabled = true;
    ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  }

  // The panel window's outer position and inner size, physical pixels, as the window shell has them.
  std::optional<std::pair<nlohmann::json, nlohmann::json>> geometry() const {
    auto position = invoke("plugin:window|outer_position", {{"label", "mini-panel"}});
    auto size = invoke("plugin:window|inner_size", {{"label", "mini-panel"}});
    if (!position || !size) {
      return std::nullopt;
    }
    return std::pair{*position, *size};
  }

  std::string text_of(std::string_view css) const {
    auto text = session().execute(
        "const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : '';",
        nlohmann::json::array({css}));
    return text && text->is_string() ? text->get<std::string>() : std::string();
  }

  static void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto tool = ChildProcess::spawn(argv);
    ASSERT_TRUE(tool.has_value()) << tool.error();
    EXPECT_EQ(tool->wait(), 0);
  }
};

TEST_F(MiniPanelProgramTest, AppearsBottomRightFollowsTheTimerAndKeepsItsDraggedPlaceOnSave) {
  write_settings_with_panel();
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(wait_until([&] { return session().switch_to_label("mini-panel"); }));

  // 120 x 130 in the bottom-right corner of the 1920 x 1080 screen, flush with its edges.
  const auto corner =
      std::pair{nlohmann::json{{"x", 1800}, {"y", 950}}, nlohmann::json{{"width", 120}, {"height", 130}}};
  ASSERT_TRUE(wait_until([&] { return geometry() == corner; })) << geometry().value_or(corner).first;

  // The three rows, filled from the timer and the day.
  // The page reads the timer, the settings and the day one after another, so the rows fill in turn.
  ASSERT_TRUE(wait_until([&] { return text_of(".row:nth-of-type(1) .value") != "--"; }));
  EXPECT_TRUE(wait_until([&] { return text_of("section.card > .row:nth-of-type(3) .value").ends_with('m'); }))
      << text_of("section.card > .row:nth-of-type(3) .value");
  EXPECT_EQ(
      session().execute("return [...document.querySelectorAll('.row .label')].map((e) => e.textContent);"),
      DriverResult(nlohmann::json::array({"Short break", "Long break", "Daily limit"})));
  EXPECT_EQ(session().execute("return document.querySelectorAll('button').length;"), DriverResult(0));

  // A paused timer reaches the panel through "timer-update".
  EXPECT_TRUE(text_of(".paused").empty());
  ASSERT_EQ(invoke("pause_timer"), CallResult(nullptr));
  EXPECT_TRUE(wait_until([&] { return text_of(".paused") == "Paused"; }));

  // The user drags the panel away by its card, at a person's pace: the page asks for the drag when the
  // button goes down, and the window follows the pointer from then on. A loaded machine may answer the
  // press only after the button is up again; the user then simply drags once more.
  std::optional<std::pair<nlohmann::json, nlohmann::json>> dragged;
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    xdotool({"mousemove", "1860", "1040", "mousedown", "1", "sleep", "0.5", "mousemove", "1800", "1000",
             "sleep", "0.2", "mousemove", "1500", "700", "sleep", "0.3", "mouseup", "1"});
    moved = wait_until(
        [&] {
          dragged = geometry();
          return dragged && dragged->first != corner.first;
        },
        std::chrono::seconds(3));
  }
  ASSERT_TRUE(moved) << "the panel did not move";

  // Saving the settings synchronises the panel again; it stays where it was put, also after the delayed
  // checks that follow a synchronisation.
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  ASSERT_EQ(invoke("update_settings", {{"newSettings", *settings}}), CallResult(nullptr));
  std::optional<std::pair<nlohmann::json, nlohmann::json>> after;
  EXPECT_FALSE(wait_until(
      [&] {
        auto now = geometry();
        if (now) {
          after = now;
        }
        return now && now != dragged;
      },
      std::chrono::milliseconds(1500)))
      << "the panel moved to " << after.value_or(corner).first;
}

}  // namespace
}  // namespace halcyra::e2e
