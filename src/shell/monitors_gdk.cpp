// The screens as GDK reports them, primary first, in physical pixels.

#include "shell/internal.h"

namespace halcyra {
namespace {

MonitorInfo describe(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  // A monitor without a model has no name; the screen list reports it as "Unknown".
  info.name = model != nullptr ? std::string(model) : std::string();
  info.size = PhysicalSize{static_cast<std::uint32_t>(std::max(0, geometry.width) * scale),
                           static_cast<std::uint32_t>(std::max(0, geometry.height) * scale)};
  info.position = PhysicalPosition{geometry.x * scale, geometry.y * scale};
  info.scale_factor = scale;
  return info;
}

}  // namespace

std::vector<MonitorInfo> display_monitors() {
  std::vector<MonitorInfo> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    return monitors;
  }
  const int count = gdk_display_get_n_monitors(display);
  // X servers without RandR outputs (Xvfb among them) may name no primary screen; the first one then
  // stands in for it.
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary == nullptr && count > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  if (primary != nullptr) {
    monitors.push_back(describe(primary));
  }
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != nullptr && monitor != primary) {
      monitors.push_back(describe(monitor));
    }
  }
  return monitors;
}

std::optional<PhysicalPosition> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display == nullptr ? nullptr : gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  if (pointer == nullptr) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor == nullptr ? 1 : gdk_monitor_get_scale_factor(monitor);
  return PhysicalPosition{x * scale, y * scale};
}

}  // namespace halcyra
