#include "presence/idle_detector.h"

#include <algorithm>

#include "presence/gamepad_activity.h"

namespace halcyra {

SystemIdleDetector::SystemIdleDetector(std::unique_ptr<platform::SystemIdleTime> system,
                                       GamepadIdleQuery gamepad_idle)
    : m_system(std::move(system)), m_gamepad_idle(std::move(gamepad_idle)) {}

std::expected<std::chrono::nanoseconds, std::string> SystemIdleDetector::idle_duration() {
  auto system = m_system->idle_time();
  if (!system) {
    return std::unexpected(system.error());
  }
  std::chrono::nanoseconds idle = *system;
  if (auto gamepad = m_gamepad_idle ? m_gamepad_idle() : std::nullopt) {
    idle = std::min(idle, *gamepad);
  }
  return idle;
}

std::expected<std::unique_ptr<IdleDetector>, std::string> create_system_idle_detector() {
  auto system = platform::create_x11_idle_time();
  if (!system) {
    return std::unexpected(system.error());
  }
  // Controllers only matter when there is an idle time for them to shorten.
  start_gamepad_thread();
  return std::make_unique<SystemIdleDetector>(std::move(*system), gamepad_idle_duration);
}

}  // namespace halcyra
