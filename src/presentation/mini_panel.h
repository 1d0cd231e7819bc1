#pragma once

// The mini panel: a small borderless window, always on top, showing the page "/mini-panel" (time to the
// next breaks and the day's work). It exists while the setting `miniPanelEnabled` is on. It is placed at
// the position the saved window state holds for it when that still lies on a screen, otherwise at the
// bottom-right corner of its screen; the user moves it by dragging its page.
//
// The restore decision reads the window-state extension's record of the running program, which follows
// every move, so saving a setting never throws a dragged panel back to the corner.

#include <cstdint>
#include <optional>
#include <vector>

#include "settings/app_settings.h"
#include "shell/geometry.h"
#include "shell/shell.h"

namespace halcyra {

inline constexpr std::string_view kMiniPanelLabel = "mini-panel";
inline constexpr double kMiniPanelWidth = 120;
inline constexpr double kMiniPanelHeight = 130;
inline constexpr double kMiniPanelMargin = 16;

// The window as it is made: "/mini-panel?controls=0", 120 x 130 and never smaller, no frame, not
// resizable, on top, with transparent window and page backgrounds.
WindowDescription mini_panel_window_description();

// The corner position used when the positioner cannot place the panel: the primary screen's bottom-right
// corner in logical units, less the panel's designed size and a 16-unit margin, never below 0. Without
// a primary screen (0, 0).
LogicalPosition mini_panel_fallback_position(const std::optional<MonitorInfo>& primary);

// Whether a window rectangle overlaps a screen; touching edges do not overlap.
bool overlaps_any_monitor(PhysicalPosition position, PhysicalSize size,
                          const std::vector<MonitorInfo>& monitors);

// Whether the setting `miniPanelEnabled` decides. Where the desktop shows no tray icon (GNOME, or no tray
// host at start-up) the panel is the one thing of the program on screen, so it stays shown.
enum class MiniPanelRule : std::uint8_t { FollowSetting, AlwaysShown };

// Opens, shows again or closes the mini panel as the settings and the rule say. Any thread: the work is
// carried to the main thread and waited for. Failures are logged.
void sync_mini_panel_window(Shell& shell, const AppSettings& settings,
                            MiniPanelRule rule = MiniPanelRule::FollowSetting);

// Places the panel at the bottom-right corner of its screen (main thread); does nothing without a panel.
void position_mini_panel_bottom_right(Shell& shell);

}  // namespace halcyra
