/*
 * Checks how a reported update turns into a tray menu item, a status answer and events. Reports go
 * through the command registry into a fake tray model, and the tests then compare the menu and its
 * texts, the status command's answer and the events the host recorded. The tray has to be built
 * before a report can succeed, and a locale has to be set before the tray is built. Failures
 * planted in the model show which part of the state changes before a menu operation and which
 * after it.
 */
#include "app/update_status.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/tray.h"
#include "core/commands.h"
#include "core/json/json.h"
#include "engine/engine_app_fixture.h"
#include "support/fake_tray.h"

namespace halcyra {
namespace {

using testing::FakeTrayModel;

// Two registries share the same managed state and host but differ in whether updates are enabled,
// so anything the disabled one changed would show in the same tray and events.
class UpdateStatusTest : public testing::EngineAppFixture<AppState> {
 protected:
  UpdateStatusTest() {
    register_update_status_commands(registry, true, host);
    register_update_status_commands(disabled_registry, false, host);
  }

  // Left to each test instead of the constructor, because one test needs the tray to be missing
  // and another sets the language first.
  void build_tray() {
    TraySetup setup{
        managed, testing::fake_tray_factory(model), {}, dir.path() / "icons", [](std::string_view) {}};
    ASSERT_TRUE(setup_tray(setup).has_value());
  }
  // A missing version is sent as an explicit JSON null, not as an absent key.
  CommandReply report(CommandRegistry& to, bool available, std::optional<std::string> version) {
    return to.call("set_update_available",
                   {{"available", available}, {"version", version ? nlohmann::json(*version) : nullptr}});
  }
  CommandReply report(bool available, std::optional<std::string> version) {
    return report(registry, available, std::move(version));
  }
  nlohmann::json status(CommandRegistry& of) {
    return nlohmann::json::parse(of.call("get_update_status").value());
  }
  nlohmann::json status() { return status(registry); }
  // The update events sent so far, as "name version previous_version source".
  std::vector<std::string> update_events() {
    std::vector<std::string> out;
    for (const auto& event : host->events.events()) {
      if (event.name.starts_with("update_")) {
        // dump keeps the JSON form, so a version appears in quotes and a missing one as a bare
        // null.
        out.push_back(event.name + " " + event.properties.at("version").dump() + " " +
                      event.properties.at("previous_version").dump() + " " +
                      event.properties.at("source").get<std::string>());
      }
    }
    return out;
  }
  // The last five entries, which cover the update item with its neighbours down to "quit". The
  // menu must have at least five.
  std::vector<std::string> menu_around_settings() const { return {model->menu.end() - 5, model->menu.end()}; }

  std::shared_ptr<FakeTrayModel> model = std::make_shared<FakeTrayModel>();
  CommandRegistry disabled_registry{managed, tasks};
};

// Walks one item through its whole life: shown, repeated, retitled, removed and shown again.
TEST_F(UpdateStatusTest, ReportsShowRetitleAndRemoveTheItemWithTheirEvents) {
  build_tray();
  const std::size_t plain_size = model->menu.size();

  ASSERT_EQ(report(true, "1.0.4"), reply_null());
  EXPECT_EQ(menu_around_settings(),
            (std::vector<std::string>{"-", "update-available", "settings", "-", "quit"}));
  EXPECT_EQ(model->texts.at("update-available"), "Update Available 1.0.4");
  EXPECT_EQ(status(), nlohmann::json::parse(R"({"enabled":true,"available":true,"version":"1.0.4"})"));
  EXPECT_EQ(logs.find("Update available menu item shown").size(), 1u);

  // The same version again: the text is set again, nothing is sent.
  ASSERT_EQ(report(true, "1.0.4"), reply_null());
  // A newer one: retitled in place.
  ASSERT_EQ(report(true, "1.1.0"), reply_null());
  EXPECT_EQ(model->texts.at("update-available"), "Update Available 1.1.0");
  // One entry more than the plain menu: the newer version reused the item instead of adding a
  // second one.
  EXPECT_EQ(model->menu.size(), plain_size + 1);

  ASSERT_EQ(report(false, std::nullopt), reply_null());
  EXPECT_EQ(model->menu.size(), plain_size);
  EXPECT_EQ(status(), nlohmann::json::parse(R"({"enabled":true,"available":false,"version":null})"));
  EXPECT_EQ(logs.find("Update available menu item hidden").size(), 1u);
  // Not shown and not available: nothing happens.
  ASSERT_EQ(report(false, std::nullopt), reply_null());

  ASSERT_EQ(report(true, "1.1.0"), reply_null());
  EXPECT_EQ(menu_around_settings(),
            (std::vector<std::string>{"-", "update-available", "settings", "-", "quit"}));

  // Six reports give three events. Repeating a version, hiding the item and hiding it again send
  // nothing. The last event has no previous version although 1.1.0 was shown before, because
  // hiding cleared it.
  EXPECT_EQ(update_events(), (std::vector<std::string>{
                                 R"(update_available_shown "1.0.4" null tray_menu_item)",
                                 R"(update_available_version_changed "1.1.0" "1.0.4" tray_menu_item)",
                                 R"(update_available_shown "1.1.0" null tray_menu_item)",
                             }));
}

TEST_F(UpdateStatusTest, AnUpdateWithoutAVersionShowsTheMessageWithAnEmptyVersion) {
  build_tray();
  ASSERT_EQ(report(true, std::nullopt), reply_null());
  EXPECT_EQ(model->texts.at("update-available"), "Update Available ");
  // A shown item keeps its text when a later report has no version, and no version stays no version.
  ASSERT_EQ(report(true, std::nullopt), reply_null());
  EXPECT_EQ(status(), nlohmann::json::parse(R"({"enabled":true,"available":true,"version":null})"));
  // One event for two reports: going from no version to no version does not count as a change.
  EXPECT_EQ(update_events(), (std::vector<std::string>{"update_available_shown null null tray_menu_item"}));
}

TEST_F(UpdateStatusTest, TheItemSpeaksTheSettingsLanguageAndShowsANetworkVersionAsPlainText) {
  edit_settings([](AppSettings& settings) { settings.locale = "es-ES"; });
  build_tray();
  ASSERT_EQ(report(true, "2.0.0"), reply_null());
  EXPECT_EQ(model->texts.at("update-available"), "Actualización Disponible 2.0.0");

  // Whatever a manifest carried arrives as one line of text; nothing in it is read as markup.
  ASSERT_EQ(report(true, "2.0.1\n<b>now</b>\t&amp;"), reply_null());
  // The line break and the tab each become a space, while the tags and the entity stay as typed.
  // This report takes the retitling path, since the item is already shown with 2.0.0.
  EXPECT_EQ(model->texts.at("update-available"), "Actualización Disponible 2.0.1 <b>now</b> &amp;");
}

// The report is accepted with the usual null answer, so a caller sees no error, but the version it
// carried is not kept.
TEST_F(UpdateStatusTest, ADisabledUpdaterChangesNothingAndAlwaysAnswersNothingKnown) {
  build_tray();
  ASSERT_EQ(report(disabled_registry, true, "9.9.9"), reply_null());
  EXPECT_FALSE(std::count(model->menu.begin(), model->menu.end(), "update-available"));
  EXPECT_EQ(status(disabled_registry),
            nlohmann::json::parse(R"({"enabled":false,"available":false,"version":null})"));
  EXPECT_TRUE(update_events().empty());
}

// The two commands differ without a tray: the report fails with an error, while the status still
// answers as if no update were known.
TEST_F(UpdateStatusTest, WithoutATrayTheReportIsRefusedAndTheStatusIsEmpty) {
  EXPECT_EQ(report(true, "1.0.4"), CommandReply(std::unexpected(std::string("TrayState not available"))));
  EXPECT_EQ(status(), nlohmann::json::parse(R"({"enabled":true,"available":false,"version":null})"));
}

TEST_F(UpdateStatusTest, AFailedInsertionKeepsTheVersionButNotTheFlag) {
  build_tray();
  model->failing.insert("insert update-available");
  EXPECT_EQ(report(true, "1.0.4"),
            CommandReply(std::unexpected(std::string("insert refused for update-available"))));
  // The version is stored before the item is inserted and the flag after it, so a refused
  // insertion leaves 1.0.4 behind with available false.
  EXPECT_EQ(status(), nlohmann::json::parse(R"({"enabled":true,"available":false,"version":"1.0.4"})"));
  EXPECT_TRUE(update_events().empty());

  model->failing.clear();
  // The same version now goes through. What decides whether to insert is the flag, not a
  // comparison with the stored version, so a failed report can be repeated.
  ASSERT_EQ(report(true, "1.0.4"), reply_null());
  model->failing.insert("remove update-available");
  EXPECT_FALSE(report(false, std::nullopt).has_value());
  // The flag follows the menu: the item could not be removed and is still there, so the update
  // still counts as available.
  EXPECT_EQ(status().at("available"), true);
}

TEST_F(UpdateStatusTest, AMenuWithoutSettingsGetsTheItemAtItsEnd) {
  build_tray();
  // Takes the entry out of the model directly, so the insertion finds no "settings" to go in front
  // of.
  std::erase(model->menu, std::string("settings"));
  ASSERT_EQ(report(true, "1.0.4"), reply_null());
  EXPECT_EQ(model->menu.back(), "update-available");
}

// Arguments are checked by name and type first, and the error names the key at fault. The
// unchanged status at the end shows that neither call reached the tray.
TEST_F(UpdateStatusTest, MalformedArgumentsAreRefusedBeforeTheBody) {
  build_tray();
  EXPECT_EQ(registry.call("set_update_available", {{"version", "1.0.4"}}).error(),
            "invalid args `available` for command `set_update_available`: command set_update_available "
            "missing required key available");
  EXPECT_EQ(registry.call("set_update_available", {{"available", true}, {"version", 104}}).error(),
            "invalid args `version` for command `set_update_available`: invalid type: integer `104`, "
            "expected a string");
  EXPECT_EQ(status().at("available"), false);
}

}  // namespace
}  // namespace halcyra
