#pragma once

// Window positioning: moves a window to a named place on the screen it is on (its corners, the middles
// of its edges, its centre), or next to the tray icon once the tray has told where that is. Places are
// computed in physical pixels on the screen's full area (not its work area), with the window's outer
// frame flush against the named edges.
//
// Page commands (main thread), each acting on the calling window:
//   "plugin:positioner|move_window"             {position} -> null
//   "plugin:positioner|move_window_constrained" {position} -> null (then kept inside its screen)
//   "plugin:positioner|set_tray_icon_state"     {position: {x, y}, size: {width, height}} -> null

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/declare.h"
#include "shell/geometry.h"
#include "shell/shell.h"

namespace halcyra {

enum class WindowPlace : std::uint8_t {
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  TopCenter,
  BottomCenter,
  LeftCenter,
  RightCenter,
  Center,
  // Next to the tray icon: above it, or below it for the "Bottom" ones; the window's left edge at the
  // icon's left edge, its right edge at the icon's right edge, or centred on the icon.
  TrayLeft,
  TrayBottomLeft,
  TrayRight,
  TrayBottomRight,
  TrayCenter,
  TrayBottomCenter,
};

template <>
struct json::EnumTraits<WindowPlace> {
  static constexpr std::string_view type_name = "Position";
  static constexpr std::array<std::string_view, 15> names{
      "TopLeft",        "TopRight",   "BottomLeft",      "BottomRight", "TopCenter",
      "BottomCenter",   "LeftCenter", "RightCenter",     "Center",      "TrayLeft",
      "TrayBottomLeft", "TrayRight",  "TrayBottomRight", "TrayCenter",  "TrayBottomCenter"};
};

// Where the tray icon is on the desktop, physical pixels.
struct TrayIconRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const TrayIconRect&) const = default;
  static const json::RecordSchema<TrayIconRect>& json_schema();
};

bool is_tray_place(WindowPlace place);

// The outer top-left corner that puts a window of outer size `window` at `place` on `monitor`, or next to
// `tray`; an error for a tray place while the tray's position is not known.
std::expected<PhysicalPosition, std::string> place_window(WindowPlace place, PhysicalSize window,
                                                          const MonitorInfo& monitor,
                                                          const std::optional<TrayIconRect>& tray);

// Moves a corner into `monitor` so that the window lies inside it; a window larger than the screen is
// kept at the screen's top or left edge.
PhysicalPosition constrain_to_monitor(PhysicalPosition corner, PhysicalSize window,
                                      const MonitorInfo& monitor);

// The screen a window lies on: the one holding its centre, else the first it overlaps. None for a window
// on no screen.
std::optional<MonitorInfo> monitor_under_window(const std::vector<MonitorInfo>& monitors,
                                                PhysicalPosition corner, PhysicalSize window);

// The screen to place a window on: the one it lies on, else the first screen (the primary one). None
// when there is no screen.
std::optional<MonitorInfo> monitor_of_window(const std::vector<MonitorInfo>& monitors,
                                             PhysicalPosition corner, PhysicalSize window);

class Positioner {
 public:
  explicit Positioner(Shell& shell) : m_shell(shell) {}

  // Where the tray icon is; the tray hands over every icon event that tells it.
  void set_tray_icon_state(const TrayIconRect& tray);
  std::optional<TrayIconRect> tray_icon() const;

  // Moves `window` to `place` on its screen (the tray's screen for tray places). With `constrained` the
  // window is then kept inside that screen. Main thread.
  std::expected<void, std::string> move_window(Window& window, WindowPlace place, bool constrained = false);

 private:
  Shell& m_shell;
  mutable std::mutex m_mutex;
  std::optional<TrayIconRect> m_tray;
};

// Registers the three commands and places the positioner in the shell's managed state.
std::shared_ptr<Positioner> register_positioner_extension(Shell& shell);

}  // namespace halcyra
