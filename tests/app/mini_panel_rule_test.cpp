/*
 * Runs a table of desktops through the rule and through the JSON the pages receive.
 */
#include "app/mini_panel_rule.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace halcyra {
namespace {

TEST(MiniPanelRuleTest, TheDesktopDecidesWhetherTheSettingDoesAndThePagesHearWhy) {
  struct Case {
    const char* name;
    MiniPanelDesktop desktop;
    MiniPanelRule rule;
    const char* json;
  };
  // On GNOME the reason stays "gnome" even without a tray host: {true, false} has the same rule as
  // {false, false} but another reason.
  const Case cases[] = {
      {"a desktop with a tray host",
       {false, true},
       MiniPanelRule::FollowSetting,
       R"({"forced":false,"reason":null})"},
      {"a desktop without one",
       {false, false},
       MiniPanelRule::StandsInForTray,
       R"({"forced":true,"reason":"noTrayHost"})"},
      {"GNOME with a tray extension",
       {true, true},
       MiniPanelRule::AlwaysShown,
       R"({"forced":true,"reason":"gnome"})"},
      {"stock GNOME", {true, false}, MiniPanelRule::StandsInForTray, R"({"forced":true,"reason":"gnome"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.desktop.rule(), c.rule);
    // Compared as parsed values, so key order and spacing do not matter.
    EXPECT_EQ(mini_panel_rule_json(c.desktop), nlohmann::json::parse(c.json));
  }
}

}  // namespace
}  // namespace halcyra
