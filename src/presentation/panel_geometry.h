#pragma once

// Where the native panels go. Their places are worked out the way the panels were first designed: on a
// desktop whose origin is the bottom-left corner of the primary screen, with y growing upwards, and with
// view frames measured from their parent's bottom-left corner. The toolkit places windows from the top
// left with y growing downwards, so every frame is turned over once, here, and nowhere else.

#include <optional>
#include <vector>

#include "platform/panels.h"
#include "settings/app_settings.h"

namespace halcyra {

using platform::PanelPoint;
using platform::PanelRect;

// Between the toolkit's desktop (top-left origin) and the bottom-up desktop, both anchored on the primary
// screen (its frame in the toolkit's desktop coordinates). The same turn serves both directions.
PanelRect bottom_up_from_desktop(PanelRect rect, PanelRect primary);
PanelRect desktop_from_bottom_up(PanelRect rect, PanelRect primary);
PanelPoint bottom_up_point(PanelPoint point, PanelRect primary);

// A child's frame given from its parent's bottom-left corner, measured from the parent's top-left corner.
PanelRect view_from_bottom_up(PanelRect frame, double parent_height);

// The pre-break toast: 360 x 140, 16 in from the top and right edges of the first screen.
inline constexpr double kToastWidth = 360;
inline constexpr double kToastHeight = 140;
PanelRect toast_frame(PanelRect first_screen);

// The cursor badge: 48 x 48, 12 to the right of the pointer, from 16 below it to 32 above it.
inline constexpr double kBadgeSize = 48;
// The icon sits this far in from each side, inside the ring: our icon fills its whole square, and drawn at
// full size it would cover the ring (4 wide along the badge's edge) all but for slivers at its corners.
inline constexpr double kBadgeIconInset = 8;
PanelRect badge_frame(PanelPoint pointer, PanelRect primary);

// The light-break panel: 380 wide, `height` high, 24 in from the first screen's edges at `position`
// (centred for "center"). The origin is the bottom-left corner on the bottom-up desktop; (0, 0) without a
// screen.
inline constexpr double kLightBreakWidth = 380;
inline constexpr double kLightBreakHeight = 330;
PanelPoint light_break_origin(LightBreakPosition position, double height,
                              std::optional<PanelRect> first_screen_bottom_up);
// The same panel's frame on the toolkit's desktop.
PanelRect light_break_frame(LightBreakPosition position, const std::vector<PanelRect>& screens);

// The posture window's views, relative to the window that covers a screen of `width` x `height`: the
// icon centred across with its lower edge 40 above the middle, the label centred on the screen.
struct PostureLayout {
  PanelRect icon;
  PanelRect label;
};
PostureLayout posture_layout(double width, double height);

}  // namespace halcyra
