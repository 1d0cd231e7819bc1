#pragma once

// What decides about the mini panel on this desktop, and how the pages learn of it. On GNOME the panel
// stays shown whatever its setting says. Where nothing shows the tray icon (no StatusNotifierItem host,
// no XEmbed tray) it stays shown too and stands in for the tray. Elsewhere `miniPanelEnabled` decides.
// The tray host can come and go while the program runs (a panel that starts after us at login), so the
// pages read the rule with "get_mini_panel_rule" and hear of each change as "mini-panel-rule-changed".

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/command_types.h"
#include "presentation/mini_panel.h"

namespace halcyra {

inline constexpr std::string_view kMiniPanelRuleChangedEvent = "mini-panel-rule-changed";

struct MiniPanelDesktop {
  bool gnome = false;     // XDG_CURRENT_DESKTOP names GNOME
  bool tray_host = true;  // something on the desktop shows the tray icon

  MiniPanelRule rule() const;
  bool operator==(const MiniPanelDesktop&) const = default;
};

// What the pages read of it: {"forced": whether the panel shows whatever the setting says, "reason":
// "gnome", "noTrayHost" or null}. GNOME is named first: its own texts explain the panel there.
nlohmann::json mini_panel_rule_json(const MiniPanelDesktop& desktop);

// "get_mini_panel_rule" (main thread), answered with mini_panel_rule_json() of what `desktop` tells.
void register_mini_panel_commands(CommandRegistry& registry, std::function<MiniPanelDesktop()> desktop);

}  // namespace halcyra
