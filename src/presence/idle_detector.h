#pragma once

// Where the idle monitor gets the user's idle time: the display's own count since the last keyboard
// or pointer input, shortened by game-controller activity.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/idle_time.h"

namespace halcyra {

class IdleDetector {
 public:
  virtual ~IdleDetector() = default;

  // Time since the user's last input of any kind, or an error text.
  virtual std::expected<std::chrono::nanoseconds, std::string> idle_duration() = 0;
};

using GamepadIdleQuery = std::function<std::optional<std::chrono::nanoseconds>()>;

// The smaller of the display's idle time and the game controllers' (when they have one to offer).
class SystemIdleDetector final : public IdleDetector {
 public:
  SystemIdleDetector(std::unique_ptr<platform::SystemIdleTime> system, GamepadIdleQuery gamepad_idle);

  std::expected<std::chrono::nanoseconds, std::string> idle_duration() override;

 private:
  std::unique_ptr<platform::SystemIdleTime> m_system;
  GamepadIdleQuery m_gamepad_idle;
};

}  // namespace halcyra
