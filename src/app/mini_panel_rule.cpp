/*
 * Decides whether the mini panel follows its setting on the given desktop, and answers the pages'
 * command with that rule as JSON.
 */
#include "app/mini_panel_rule.h"

#include <nlohmann/json.hpp>

#include "core/commands.h"

namespace halcyra {

MiniPanelRule MiniPanelDesktop::rule() const {
  if (!tray_host) {
    return MiniPanelRule::StandsInForTray;
  }
  return gnome ? MiniPanelRule::AlwaysShown : MiniPanelRule::FollowSetting;
}

nlohmann::json mini_panel_rule_json(const MiniPanelDesktop& desktop) {
  nlohmann::json reason = nullptr;
  // GNOME without a tray host gives the reason "gnome" although rule() returns StandsInForTray;
  // "forced" is true either way.
  if (desktop.gnome) {
    reason = "gnome";
  } else if (!desktop.tray_host) {
    reason = "noTrayHost";
  }
  return {{"forced", desktop.rule() != MiniPanelRule::FollowSetting}, {"reason", std::move(reason)}};
}

void register_mini_panel_commands(CommandRegistry& registry, std::function<MiniPanelDesktop()> desktop) {
  registry.add("get_mini_panel_rule", CommandThread::Main,
               [desktop = std::move(desktop)](CommandContext&) -> CommandReply {
                 // desktop() is asked anew for each command, so the answer follows a tray host
                 // that comes or goes.
                 return mini_panel_rule_json(desktop()).dump();
               });
}

}  // namespace halcyra
