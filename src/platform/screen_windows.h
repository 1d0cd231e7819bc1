#pragma once

// The top-level windows that are on screen now, as the window manager lists them, for the check whether
// another program is showing a full-screen window.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halcyra::platform {

struct WindowBounds {
  double width = 0;
  double height = 0;
  bool operator==(const WindowBounds&) const = default;
};

// What is known of one window; an absent value was missing or unreadable.
struct ScreenWindow {
  std::optional<std::int32_t> owner_pid;
  // The window's stacking layer: 0 for ordinary windows, negative for the desktop's background windows.
  std::optional<std::int32_t> layer;
  std::optional<WindowBounds> bounds;  // physical pixels
  std::optional<std::string> owner_name;
  bool operator==(const ScreenWindow&) const = default;
};

class ScreenWindows {
 public:
  virtual ~ScreenWindows() = default;

  // The windows shown on screen, the top-most first; an error text when the list cannot be read.
  virtual std::expected<std::vector<ScreenWindow>, std::string> on_screen_windows() = 0;
};

// Reads the window manager's stacking list (_NET_CLIENT_LIST_STACKING, EWMH) on an X connection of its own
// (`display_name`, or $DISPLAY when none), with each window's _NET_WM_PID, type, state, class and
// geometry. Without a window manager the root window's mapped children stand in for the list. Fails when
// the display cannot be opened.
std::expected<std::unique_ptr<ScreenWindows>, std::string> create_ewmh_screen_windows(
    std::optional<std::string> display_name = std::nullopt);

}  // namespace halcyra::platform
