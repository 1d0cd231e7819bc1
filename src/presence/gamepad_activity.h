#pragma once

// Game controllers as a second source of presence besides the display's idle time. Input of
// joysticks, game pads and multi-axis controllers counts as activity unless it is noise: a resting
// stick that jitters inside its dead zone, a button being released, vendor-defined data.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/clock.h"
#include "platform/gamepad_input.h"

namespace halcyra {

// Whether one input value counts as activity, given the value the element had before (none when it is
// the element's first). Buttons count when pressed, axes when outside their dead zone, hats and
// everything else when they change; vendor-defined elements never count.
bool is_gamepad_activity(const platform::GamepadInputValue& input, std::optional<std::int64_t> previous);

// The last value of every element seen so far and when input last counted as activity.
class GamepadActivity {
 public:
  explicit GamepadActivity(const Clock& clock = Clock::system()) : m_clock(clock) {}

  // Records one input value (every value is kept, also those that do not count).
  void record(const platform::GamepadInputValue& input);

  // Time since the last activity; none before the first.
  std::optional<std::chrono::nanoseconds> idle_duration() const;

 private:
  const Clock& m_clock;
  mutable std::mutex m_mutex;
  std::unordered_map<std::uint32_t, std::int64_t> m_values;
  std::optional<MonoTime> m_last_activity;
};

// The game-controller activity of the process: a record fed by one game-controller thread. Tests build
// one with a fake source and clock; the program uses the process-wide one below.
class GamepadMonitor {
 public:
  GamepadMonitor(std::unique_ptr<platform::GamepadInputSource> source, const Clock& clock);

  // Starts the source's thread; when it cannot start, game controllers simply never count.
  void start();

  const GamepadActivity& activity() const { return *m_activity; }

 private:
  std::shared_ptr<GamepadActivity> m_activity;
  std::unique_ptr<platform::GamepadInputSource> m_source;
};

// Starts the process-wide game-controller thread on evdev devices; only the first call does anything.
void start_gamepad_thread();

// Time since the last game-controller activity of the process-wide monitor; none before it was started
// or before any activity.
std::optional<std::chrono::nanoseconds> gamepad_idle_duration();

}  // namespace halcyra
