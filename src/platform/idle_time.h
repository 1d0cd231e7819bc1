#pragma once

// How long the user has left the keyboard and pointer devices alone, as the display server counts it.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace halcyra::platform {

class SystemIdleTime {
 public:
  virtual ~SystemIdleTime() = default;

  // Time since the last input event of any kind on the display, or an error text.
  virtual std::expected<std::chrono::milliseconds, std::string> idle_time() = 0;
};

// Reads the idle time through the XScreenSaver extension on a connection of its own to the X display
// (`display_name`, or $DISPLAY when none). Fails when the display cannot be opened or has no such
// extension; the program then runs without idle detection.
std::expected<std::unique_ptr<SystemIdleTime>, std::string> create_x11_idle_time(
    std::optional<std::string> display_name = std::nullopt);

}  // namespace halcyra::platform
