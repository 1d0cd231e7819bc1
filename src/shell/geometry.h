#pragma once

// Window and screen geometry as the pages and the rest of the program see it. Sizes and positions that
// cross the page bridge are physical pixels (logical pixels times the scale factor), as the page
// interface reports them; window descriptions are given in logical pixels.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/declare.h"

namespace halcyra {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
  static const json::RecordSchema<PhysicalSize>& json_schema();
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
  static const json::RecordSchema<PhysicalPosition>& json_schema();
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// One screen: its name, its size and its top-left corner on the desktop in physical pixels, and its
// scale factor. The primary screen comes first in every list of screens.
struct MonitorInfo {
  std::string name;
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1.0;
  bool operator==(const MonitorInfo&) const = default;
  static const json::RecordSchema<MonitorInfo>& json_schema();

  bool contains(double x, double y) const;
};

// The screen that holds a desktop point (physical pixels), if any.
std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, double x, double y);

// A window size that no screen can show is cut down to the largest screen (by its area in logical
// pixels): a page that asks for 32000x32000 would otherwise make the web process paint gigabytes. With
// no screen known the size is kept.
LogicalSize clamp_to_largest_screen(LogicalSize size, const std::vector<MonitorInfo>& monitors);

// Screens given by text instead of asked of the display, so tests can have several screens on a
// display server that has one: entries separated by ";", each "WIDTHxHEIGHT+X+Y" in physical pixels,
// optionally followed by "@SCALE" and by ":NAME" ("1920x1080+0+0;2560x1440+1920+0@2:right").
// A screen without ":NAME" has no name, as a display's screen without a model.
std::expected<std::vector<MonitorInfo>, std::string> parse_monitor_layout(std::string_view text);

// The environment variable from which start-up may take such a layout for the end-to-end tests.
inline constexpr const char* kMonitorLayoutVariable = "HALCYRA_TEST_MONITORS";

}  // namespace halcyra
