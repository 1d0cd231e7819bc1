/*
 * Works out window and view rectangles by arithmetic alone and keeps no state. The functions that
 * place a window turn the screen or pointer onto the bottom-up desktop, add their margins there
 * and turn the result back with desktop_from_bottom_up. Both turns need the same primary frame, or
 * the window lands off by the difference.
 */
#include "presentation/panel_geometry.h"

namespace halcyra {

// The rectangle's lower edge becomes its origin, so its height is subtracted too: with a primary
// 1080 high at y 0, a rectangle at y 100 and 200 high gets 1080 - 300 = 780.
PanelRect bottom_up_from_desktop(PanelRect rect, PanelRect primary) {
  return PanelRect{rect.x - primary.x, primary.y + primary.height - (rect.y + rect.height), rect.width,
                   rect.height};
}

PanelRect desktop_from_bottom_up(PanelRect rect, PanelRect primary) {
  return PanelRect{rect.x + primary.x, primary.y + primary.height - (rect.y + rect.height), rect.width,
                   rect.height};
}

PanelPoint bottom_up_point(PanelPoint point, PanelRect primary) {
  return PanelPoint{point.x - primary.x, primary.y + primary.height - point.y};
}

PanelRect view_from_bottom_up(PanelRect frame, double parent_height) {
  return PanelRect{frame.x, parent_height - (frame.y + frame.height), frame.width, frame.height};
}

PanelRect toast_frame(PanelRect first_screen) {
  // Turned against itself, the screen gets origin (0, 0). At 1920 x 1080 the toast's bottom-up
  // corner is (1544, 924), and turning back gives y = 1080 - 1064 = 16.
  const PanelRect f = bottom_up_from_desktop(first_screen, first_screen);
  const PanelRect bottom_up{f.x + f.width - kToastWidth - 16, f.y + f.height - kToastHeight - 16, kToastWidth,
                            kToastHeight};
  return desktop_from_bottom_up(bottom_up, first_screen);
}

PanelRect badge_frame(PanelPoint pointer, PanelRect primary) {
  const PanelPoint p = bottom_up_point(pointer, primary);
  return desktop_from_bottom_up(PanelRect{p.x + 12, p.y - 16, kBadgeSize, kBadgeSize}, primary);
}

PanelPoint light_break_origin(LightBreakPosition position, double height,
                              std::optional<PanelRect> first_screen_bottom_up) {
  if (!first_screen_bottom_up) {
    return {};
  }
  const auto [x, y, w, h] = *first_screen_bottom_up;
  switch (position) {
    case LightBreakPosition::TopLeft:
      return {x + 24, y + h - height - 24};
    case LightBreakPosition::TopRight:
      return {x + w - kLightBreakWidth - 24, y + h - height - 24};
    case LightBreakPosition::BottomRight:
      return {x + w - kLightBreakWidth - 24, y + 24};
    case LightBreakPosition::BottomLeft:
      return {x + 24, y + 24};
    // Leaves the switch for the centring below: on 1920 x 1080 with height 330 that gives (770,
    // 375).
    case LightBreakPosition::Center:
      break;
  }
  return {x + (w - kLightBreakWidth) / 2, y + (h - height) / 2};
}

PanelRect light_break_frame(LightBreakPosition position, const std::vector<PanelRect>& screens) {
  if (screens.empty()) {
    return PanelRect{0, 0, kLightBreakWidth, kLightBreakHeight};
  }
  const PanelRect primary = screens.front();
  const PanelPoint origin =
      light_break_origin(position, kLightBreakHeight, bottom_up_from_desktop(primary, primary));
  return desktop_from_bottom_up(PanelRect{origin.x, origin.y, kLightBreakWidth, kLightBreakHeight}, primary);
}

// For a height of 1080 the icon's top comes to 1080 - (580 + 128) = 372 and the label's to 1080 -
// (510 + 60) = 510.
PostureLayout posture_layout(double width, double height) {
  return PostureLayout{
      view_from_bottom_up(PanelRect{width / 2 - 64, height / 2 + 40, 128, 128}, height),
      view_from_bottom_up(PanelRect{width / 2 - 150, height / 2 - 30, 300, 60}, height),
  };
}

}  // namespace halcyra
