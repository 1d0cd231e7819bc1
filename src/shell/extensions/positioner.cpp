/*
 * Computes where a window's outer corner goes for a named place and moves the window there.
 * move_window picks a monitor, place_window turns the place into a physical corner,
 * constrain_to_monitor optionally pulls that corner back inside, and the result is divided by the
 * scale factor for the window call. The geometry functions keep no state; the one thing remembered
 * between calls is the tray icon's rectangle, guarded by a mutex, and tray places fail until it
 * has been set.
 */
#include "shell/extensions/positioner.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/commands.h"
#include "core/json/record.h"
#include "core/log.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {
namespace {

// Saturates instead of wrapping: a sum of 2147483700 becomes 2147483647, so a corner far off to
// the right does not turn negative.
std::int32_t clamp_to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Where a span of `length` starts when it is put at the start, middle or end of [start, start + room).
enum class Align : std::uint8_t { Start, Middle, End };
// With start 100, room 1920 and length 800, Start gives 100, Middle 100 + 1120 / 2 = 660 and End
// 1220. A length greater than the room is allowed and gives a result before the start for Middle
// and End: room 24 and length 300 put Middle at start - 138.
std::int64_t align(Align how, std::int64_t start, std::int64_t room, std::int64_t length) {
  switch (how) {
    case Align::Start:
      return start;
    case Align::Middle:
      return start + (room - length) / 2;
    case Align::End:
      return start + room - length;
  }
  return start;
}

}  // namespace

const json::RecordSchema<TrayIconRect>& TrayIconRect::json_schema() {
  static const json::RecordSchema<TrayIconRect> schema(
      "TrayIconRect",
      {json::field("position", &TrayIconRect::position), json::field("size", &TrayIconRect::size)});
  return schema;
}

// Relies on the declaration order of WindowPlace: the tray places come last, beginning with
// TrayLeft. A screen place added after it would be taken for a tray place.
bool is_tray_place(WindowPlace place) {
  return place >= WindowPlace::TrayLeft;
}

std::expected<PhysicalPosition, std::string> place_window(WindowPlace place, PhysicalSize window,
                                                          const MonitorInfo& monitor,
                                                          const std::optional<TrayIconRect>& tray) {
  // Widened to 64 bits so that the sums and the negative differences below cannot wrap; results
  // are clamped back only at the end.
  const std::int64_t w = window.width;
  const std::int64_t h = window.height;
  if (is_tray_place(place)) {
    if (!tray) {
      return std::unexpected(std::string("The tray icon's position is not known"));
    }
    const std::int64_t tx = tray->position.x;
    const std::int64_t ty = tray->position.y;
    const std::int64_t tw = tray->size.width;
    const std::int64_t th = tray->size.height;
    const bool below = place == WindowPlace::TrayBottomLeft || place == WindowPlace::TrayBottomRight ||
                       place == WindowPlace::TrayBottomCenter;
    Align horizontal = Align::Middle;
    if (place == WindowPlace::TrayLeft || place == WindowPlace::TrayBottomLeft) {
      horizontal = Align::Start;
    } else if (place == WindowPlace::TrayRight || place == WindowPlace::TrayBottomRight) {
      horizontal = Align::End;
    }
    // The monitor plays no part here, so the corner may lie off the screen. For a 24 by 24 icon at
    // (1800, 0) and a 300 by 400 window, TrayBottomCenter gives (1662, 24), while TrayCenter gives
    // (1662, -400), which only the constrained move brings back into view.
    return PhysicalPosition{clamp_to_int32(align(horizontal, tx, tw, w)),
                            clamp_to_int32(below ? ty + th : ty - h)};
  }
  // Both axes start in the middle, so a case sets only the axis that leaves it, and Center needs
  // no case of its own.
  Align horizontal = Align::Middle;
  Align vertical = Align::Middle;
  switch (place) {
    case WindowPlace::TopLeft:
      horizontal = Align::Start, vertical = Align::Start;
      break;
    case WindowPlace::TopRight:
      horizontal = Align::End, vertical = Align::Start;
      break;
    case WindowPlace::BottomLeft:
      horizontal = Align::Start, vertical = Align::End;
      break;
    case WindowPlace::BottomRight:
      horizontal = Align::End, vertical = Align::End;
      break;
    case WindowPlace::TopCenter:
      vertical = Align::Start;
      break;
    case WindowPlace::BottomCenter:
      vertical = Align::End;
      break;
    case WindowPlace::LeftCenter:
      horizontal = Align::Start;
      break;
    case WindowPlace::RightCenter:
      horizontal = Align::End;
      break;
    default:
      break;
  }
  // Adding the monitor's position makes the corner a desktop coordinate. On a 1920 by 1080 monitor
  // at (1920, 0), an 800 by 600 window at BottomRight gets (3040, 480).
  return PhysicalPosition{
      clamp_to_int32(align(horizontal, monitor.position.x, monitor.size.width, w)),
      clamp_to_int32(align(vertical, monitor.position.y, monitor.size.height, h)),
  };
}

PhysicalPosition constrain_to_monitor(PhysicalPosition corner, PhysicalSize window,
                                      const MonitorInfo& monitor) {
  // With start 0 and room 1080, a 400 long window at -400 moves to 0 and one at 900 moves to 680.
  // A 1200 long one at 50 first drops to -120 and is then raised to 0.
  const auto keep_inside = [](std::int64_t at, std::int64_t length, std::int64_t start, std::int64_t room) {
    // The far edge first, then the near one, so a window larger than the screen keeps its near edge.
    at = std::min(at, start + room - length);
    return std::max(at, start);
  };
  return PhysicalPosition{
      clamp_to_int32(keep_inside(corner.x, window.width, monitor.position.x, monitor.size.width)),
      clamp_to_int32(keep_inside(corner.y, window.height, monitor.position.y, monitor.size.height)),
  };
}

std::optional<MonitorInfo> monitor_under_window(const std::vector<MonitorInfo>& monitors,
                                                PhysicalPosition corner, PhysicalSize window) {
  // Halved as a double, so an odd size keeps its half pixel.
  const double centre_x = corner.x + window.width / 2.0;
  const double centre_y = corner.y + window.height / 2.0;
  if (auto holding = monitor_at(monitors, centre_x, centre_y)) {
    return holding;
  }
  for (const auto& monitor : monitors) {
    const std::int64_t x = corner.x;
    const std::int64_t y = corner.y;
    const std::int64_t mx = monitor.position.x;
    const std::int64_t my = monitor.position.y;
    // The comparisons are strict, so a window that only touches an edge does not overlap: one
    // starting at x 1920 is not on a monitor that ends at 1920. With several overlaps the list
    // order decides, not the size of the shared area.
    if (x < mx + monitor.size.width && mx < x + window.width && y < my + monitor.size.height &&
        my < y + window.height) {
      return monitor;
    }
  }
  return std::nullopt;
}

std::optional<MonitorInfo> monitor_of_window(const std::vector<MonitorInfo>& monitors,
                                             PhysicalPosition corner, PhysicalSize window) {
  if (auto under = monitor_under_window(monitors, corner, window)) {
    return under;
  }
  if (monitors.empty()) {
    return std::nullopt;
  }
  return monitors.front();
}

void Positioner::set_tray_icon_state(const TrayIconRect& tray) {
  std::lock_guard lock(m_mutex);
  m_tray = tray;
}

std::optional<TrayIconRect> Positioner::tray_icon() const {
  std::lock_guard lock(m_mutex);
  return m_tray;
}

std::expected<void, std::string> Positioner::move_window(Window& window, WindowPlace place,
                                                         bool constrained) {
  auto monitors = m_shell.monitors();
  if (!monitors) {
    return std::unexpected(monitors.error());
  }
  // One copy serves both the choice of monitor and the placement, so an update arriving in between
  // cannot mix two icon positions.
  const auto tray = tray_icon();
  const PhysicalSize size = window.outer_size();
  std::optional<MonitorInfo> monitor;
  // A tray place without a known icon takes the other branch, and place_window then returns the
  // error for it.
  if (is_tray_place(place) && tray) {
    monitor = monitor_of_window(*monitors, tray->position, tray->size);
  } else {
    monitor = monitor_of_window(*monitors, window.outer_position(), size);
  }
  if (!monitor) {
    return std::unexpected(std::string("There is no screen to place the window on"));
  }
  auto corner = place_window(place, size, *monitor, tray);
  if (!corner) {
    return std::unexpected(corner.error());
  }
  if (constrained) {
    *corner = constrain_to_monitor(*corner, size, *monitor);
  }
  // Windows are moved in logical pixels; the desktop uses one scale for all of them.
  const double scale = window.scale_factor() > 0 ? window.scale_factor() : 1.0;
  // At scale 1.5 a physical x of 1500 becomes a logical 1000. A scale of zero or less was replaced
  // by 1, which keeps the division valid.
  window.set_position(LogicalPosition{corner->x / scale, corner->y / scale});
  log::debug(kExtensionLog, "Window positioned",
             {{"window", window.label()},
              {"place", std::string(json::enum_name(place))},
              {"x", corner->x},
              {"y", corner->y}});
  return {};
}

std::shared_ptr<Positioner> register_positioner_extension(Shell& shell) {
  auto positioner = std::make_shared<Positioner>(shell);
  // Builds the handler for both move commands, which differ only in the flag. The handlers share
  // ownership of the positioner but refer to the shell, which must therefore outlive them.
  auto mover = [&shell, positioner](bool constrained) {
    return [&shell, positioner, constrained](CommandContext& context) -> CommandReply {
      HALCYRA_TRY(label, context.window());
      HALCYRA_TRY(place, context.arg<WindowPlace>("position"));
      Window* window = shell.window(*label);
      if (window == nullptr) {
        return std::unexpected(fmt::format("Window '{}' not found", *label));
      }
      HALCYRA_TRY_VOID(positioner->move_window(*window, *place, constrained));
      return reply_null();
    };
  };
  shell.add_plugin_command("plugin:positioner|move_window", CommandThread::Main, mover(false));
  shell.add_plugin_command("plugin:positioner|move_window_constrained", CommandThread::Main, mover(true));
  shell.add_plugin_command("plugin:positioner|set_tray_icon_state", CommandThread::Main,
                           [positioner](CommandContext& context) -> CommandReply {
                             // Both arguments are read before anything is stored, so a bad size
                             // leaves the previous icon rectangle in place.
                             HALCYRA_TRY(position, context.arg<PhysicalPosition>("position"));
                             HALCYRA_TRY(size, context.arg<PhysicalSize>("size"));
                             positioner->set_tray_icon_state(TrayIconRect{*position, *size});
                             return reply_null();
                           });
  shell.state().manage(positioner);
  return positioner;
}

}  // namespace halcyra
