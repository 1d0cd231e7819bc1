/*
 * Reads a text description of the desktop's screens into monitor records and answers questions
 * about such a list: which screen holds a point, and how far a size must shrink to fit the largest
 * one. parse_monitor_layout splits the text at semicolons and hands each piece to parse_monitor,
 * whose helpers take what they recognise off the front of the view. One malformed entry fails the
 * whole layout.
 */
#include "shell/geometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "core/json/record.h"
#include "core/text.h"

namespace halcyra {
namespace {

// Takes a number off the front of `text` and leaves the view untouched on failure. std::from_chars
// skips no white space, accepts no leading plus, and reports a value outside the range of T as an
// error.
template <typename T>
bool read_number(std::string_view& text, T& value) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop == begin) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(stop - begin));
  return true;
}

bool expect(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

std::expected<MonitorInfo, std::string> parse_monitor(std::string_view entry) {
  const std::string_view original = entry;
  auto malformed = [&] { return std::unexpected(fmt::format("malformed screen \"{}\"", original)); };
  MonitorInfo monitor;
  auto colon = entry.find(':');
  if (colon != std::string_view::npos) {
    monitor.name = std::string(entry.substr(colon + 1));
    entry = entry.substr(0, colon);
  }
  if (!read_number(entry, monitor.size.width) || !expect(entry, 'x') ||
      !read_number(entry, monitor.size.height)) {
    return malformed();
  }
  // The offsets carry their own sign: "+0+0", "+-1280+0" and "-1280+0" all read.
  auto read_offset = [&](std::int32_t& value) {
    if (!entry.empty() && entry.front() == '+') {
      entry.remove_prefix(1);
    }
    return read_number(entry, value);
  };
  if (!read_offset(monitor.position.x) || !read_offset(monitor.position.y)) {
    return malformed();
  }
  if (expect(entry, '@')) {
    if (!read_number(entry, monitor.scale_factor) || monitor.scale_factor <= 0) {
      return malformed();
    }
  }
  // Leftover text such as the "abc" in "1920x1080+0+0abc" is refused, and so is a screen without
  // area.
  if (!entry.empty() || monitor.size.width == 0 || monitor.size.height == 0) {
    return malformed();
  }
  return monitor;
}

}  // namespace

const json::RecordSchema<PhysicalSize>& PhysicalSize::json_schema() {
  static const json::RecordSchema<PhysicalSize> schema(
      "PhysicalSize",
      {json::field("width", &PhysicalSize::width), json::field("height", &PhysicalSize::height)});
  return schema;
}

const json::RecordSchema<PhysicalPosition>& PhysicalPosition::json_schema() {
  static const json::RecordSchema<PhysicalPosition> schema(
      "PhysicalPosition", {json::field("x", &PhysicalPosition::x), json::field("y", &PhysicalPosition::y)});
  return schema;
}

const json::RecordSchema<MonitorInfo>& MonitorInfo::json_schema() {
  static const json::RecordSchema<MonitorInfo> schema(
      "MonitorInfo", {json::field("name", &MonitorInfo::name), json::field("size", &MonitorInfo::size),
                      json::field("position", &MonitorInfo::position),
                      json::field("scaleFactor", &MonitorInfo::scale_factor)});
  return schema;
}

bool MonitorInfo::contains(double x, double y) const {
  // Right and bottom edges are excluded, so with a screen 1920 wide at 0 and another starting at
  // 1920, x = 1920 belongs to the second alone. Adding as doubles avoids integer overflow.
  return x >= position.x && y >= position.y && x < static_cast<double>(position.x) + size.width &&
         y < static_cast<double>(position.y) + size.height;
}

std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, double x, double y) {
  // Where screens overlap, the first in the list wins.
  for (const auto& monitor : monitors) {
    if (monitor.contains(x, y)) {
      return monitor;
    }
  }
  return std::nullopt;
}

LogicalSize clamp_to_largest_screen(LogicalSize size, const std::vector<MonitorInfo>& monitors) {
  std::optional<LogicalSize> largest;
  for (const auto& monitor : monitors) {
    const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
    const LogicalSize screen{monitor.size.width / scale, monitor.size.height / scale};
    // Areas are compared in logical pixels: 3840 by 2160 at scale 2 counts as 1920 by 1080 and
    // loses to 2560 by 1440 at scale 1. A tie keeps the earlier screen.
    if (!largest || screen.width * screen.height > largest->width * largest->height) {
      largest = screen;
    }
  }
  // Each side is limited by itself, so the proportions may change; with no screens the size comes
  // back as given.
  if (largest) {
    size.width = std::min(size.width, largest->width);
    size.height = std::min(size.height, largest->height);
  }
  return size;
}

std::expected<std::vector<MonitorInfo>, std::string> parse_monitor_layout(std::string_view text) {
  std::vector<MonitorInfo> monitors;
  std::size_t start = 0;
  // Equality lets a text that ends in a semicolon finish with an empty entry, which is skipped.
  while (start <= text.size()) {
    auto end = text.find(';', start);
    std::string_view entry =
        trim(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (!entry.empty()) {
      auto monitor = parse_monitor(entry);
      if (!monitor) {
        return std::unexpected(monitor.error());
      }
      monitors.push_back(std::move(*monitor));
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  if (monitors.empty()) {
    return std::unexpected("the screen layout names no screen");
  }
  return monitors;
}

}  // namespace halcyra
