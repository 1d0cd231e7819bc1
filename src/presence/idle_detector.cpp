/*
 * Merges the display's idle time with an optional controller query by taking the smaller: 40 s and
 * 5 s give 5 s.
 */
#include "presence/idle_detector.h"

#include <algorithm>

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
  // An empty query and one without an answer both leave the display's value standing.
  if (auto gamepad = m_gamepad_idle ? m_gamepad_idle() : std::nullopt) {
    idle = std::min(idle, *gamepad);
  }
  return idle;
}

}  // namespace halcyra
