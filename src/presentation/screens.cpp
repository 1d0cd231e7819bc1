/*
 * Turns the shell's monitor list into the forms its callers need. get_all_monitors hands the query
 * to the main thread and keeps physical pixels, while get_all_monitors_native asks the shell
 * directly and divides by the scale through logical_monitor_list. The two treat failure
 * differently: the first returns an error, the second an empty list.
 */
#include "presentation/screens.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "shell/shell.h"

namespace halcyra {
namespace {

// The bounds are tested before the cast, because converting an out-of-range double to an integer
// is undefined in C++. For a 32-bit unsigned type 3.9 gives 3, -5 gives 0 and 1e12 gives
// 4294967295; infinities stop at the bounds too.
template <typename T>
T saturate(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  if (truncated >= static_cast<double>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(truncated);
}

}  // namespace

std::uint32_t saturating_size(double value) {
  return saturate<std::uint32_t>(value);
}

std::int32_t saturating_coordinate(double value) {
  return saturate<std::int32_t>(value);
}

std::vector<MonitorInfo> logical_monitor_list(const std::vector<MonitorInfo>& shell_list) {
  std::vector<MonitorInfo> screens;
  screens.reserve(shell_list.size());
  for (std::size_t i = 0; i < shell_list.size(); ++i) {
    const MonitorInfo& monitor = shell_list[i];
    // A scale of zero, below zero or NaN counts as 1, which avoids dividing by it.
    const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
    const double x = monitor.position.x / scale;
    const double y = monitor.position.y / scale;
    const double width = monitor.size.width / scale;
    const double height = monitor.size.height / scale;
    log::debug(log::kLibTarget, "Found native screen",
               {{"index", i}, {"x", x}, {"y", y}, {"width", width}, {"height", height}, {"scale", scale}});
    MonitorInfo screen;
    screen.name = fmt::format("Display {}", i + 1);
    // A 3840 x 2160 screen at scale 2 becomes 1920 x 1080. Fractions are cut, not rounded: 1367 /
    // 1.5 = 911.33 gives 911.
    screen.size = PhysicalSize{saturating_size(width), saturating_size(height)};
    screen.position = PhysicalPosition{saturating_coordinate(x), saturating_coordinate(y)};
    // Keeps the shell's own value, even where 1 was used for the division.
    screen.scale_factor = monitor.scale_factor;
    screens.push_back(std::move(screen));
  }
  return screens;
}

std::expected<std::vector<MonitorInfo>, std::string> get_all_monitors(Shell& shell) {
  // Capturing shell by reference works because this call does not return before the result is
  // there.
  auto listed = run_on_main_thread_with_result(shell, [&shell] { return shell.monitors(); });
  if (!listed) {
    return std::unexpected(fmt::format("Failed to get monitors: {}", listed.error()));
  }
  for (auto& monitor : *listed) {
    if (monitor.name.empty()) {
      monitor.name = "Unknown";
    }
  }
  return listed;
}

std::vector<MonitorInfo> get_all_monitors_native(Shell& shell) {
  auto listed = shell.monitors();
  // A failed query is treated like a desktop with no screens, and its error text is dropped.
  const std::vector<MonitorInfo> shell_list = listed ? std::move(*listed) : std::vector<MonitorInfo>{};
  log::debug(log::kLibTarget, "Getting monitors via the display's screen list",
             {{"count", shell_list.size()}});
  return logical_monitor_list(shell_list);
}

std::string monitors_json(const std::vector<MonitorInfo>& monitors) {
  // The ordered type writes the keys in the order given below; the library's default type would
  // sort them by name. No monitors give "[]".
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& monitor : monitors) {
    list.push_back({{"name", monitor.name},
                    {"size", {monitor.size.width, monitor.size.height}},
                    {"position", {monitor.position.x, monitor.position.y}},
                    {"scaleFactor", monitor.scale_factor}});
  }
  return list.dump();
}

}  // namespace halcyra
