#pragma once

// The mini panel: a small borderless window, always on top, showing the page "/mini-panel" (time to the
// next breaks and the day's work). It exists while the setting `miniPanelEnabled` is on, or while the
// rule below keeps it shown. It is placed at
// the position the saved window state holds for it when that still lies on a screen, otherwise at the
// bottom-right corner of its screen; the user moves it by dragging its page.
//
// The restore decision reads the window-state extension's record of the running program, which follows
// every move, so saving a setting never throws a dragged panel back to the corner.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "shell/geometry.h"
#include "shell/shell.h"

namespace halcyra {

inline constexpr std::string_view kMiniPanelLabel = "mini-panel";
inline constexpr double kMiniPanelWidth = 120;
inline constexpr double kMiniPanelHeight = 130;
inline constexpr double kMiniPanelMargin = 16;

// Whether the setting `miniPanelEnabled` decides. On GNOME the panel stays shown. Where nothing on the
// desktop shows the tray icon (no StatusNotifierItem host, no XEmbed tray) the panel is the program's one
// thing on screen, so it stays shown and stands in for the tray: it shows its buttons (pause or resume,
// No Interruptions, settings), and a secondary click on it opens the tray's own menu, Quit included.
enum class MiniPanelRule : std::uint8_t { FollowSetting, AlwaysShown, StandsInForTray };

// The page: with its buttons ("/mini-panel?controls=1") only where the panel stands in for the tray,
// otherwise without ("/mini-panel?controls=0").
std::string mini_panel_route(MiniPanelRule rule);

// The window as it is made: the page for `rule`, 120 x 130 and never smaller, no frame, not resizable,
// on top, with transparent window and page backgrounds.
WindowDescription mini_panel_window_description(MiniPanelRule rule = MiniPanelRule::FollowSetting);

// The corner position used when the positioner cannot place the panel: the primary screen's bottom-right
// corner in logical units, less the panel's designed size and a 16-unit margin, never below 0. Without
// a primary screen (0, 0).
LogicalPosition mini_panel_fallback_position(const std::optional<MonitorInfo>& primary);

// Whether a window rectangle overlaps a screen; touching edges do not overlap.
bool overlaps_any_monitor(PhysicalPosition position, PhysicalSize size,
                          const std::vector<MonitorInfo>& monitors);

// Opens the tray's own menu for a secondary click on the panel; false when there is no menu to open.
// Main thread.
using TrayMenuOpener = std::function<bool(const ContextMenuRequest& request)>;

// Opens, shows again or closes the mini panel as the settings and the rule say; a panel that is already
// open moves to the page the rule asks for. Where it stands in for the tray, a secondary click on it
// calls `tray_menu`. Any thread: the work is carried to the main thread and waited for. Failures are
// logged.
void sync_mini_panel_window(Shell& shell, const AppSettings& settings,
                            MiniPanelRule rule = MiniPanelRule::FollowSetting, TrayMenuOpener tray_menu = {});

// Places the panel at the bottom-right corner of its screen (main thread); does nothing without a panel.
void position_mini_panel_bottom_right(Shell& shell);

}  // namespace halcyra
