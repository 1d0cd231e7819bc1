#pragma once

// The idle monitor: every 3 seconds it asks how long the user has left keyboard, pointer and game
// controllers alone and acts on the break timer. It pauses a running work phase while the user is away
// and resumes it when they are back; after a long absence it resets the timer and starts a fresh work
// phase at the user's return; during a break it holds the countdown while the user keeps working. The
// timer-event listener asks it whether the user was active at the last look, so that only active time
// counts as work.
//
// Locks: the configuration and the flags each have a mutex of their own, held only to copy or change
// them and never while the scheduler is called. Every decision of a poll rests on the timer snapshot
// taken at its start; a change another thread makes meanwhile is seen by the next poll.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/clock.h"
#include "core/task_runtime.h"
#include "presence/idle_detector.h"

namespace halcyra {

class BreakScheduler;
struct AppSettings;
struct TimerState;

struct IdleConfig {
  // Idle seconds after which a running work phase is paused; 0 counts as 1.
  std::uint32_t pause_after_seconds = 30;
  // Idle minutes after which the timer is reset; 0 counts as 1.
  std::uint32_t reset_after_minutes = 5;
  // Hold a break's countdown while the user is active.
  bool pause_breaks_on_activity = true;

  bool operator==(const IdleConfig&) const = default;
};

// The three idle settings, as the set-up steps, the settings update and the onboarding hand them over.
IdleConfig idle_config_from(const AppSettings& settings);

// What the monitor did and saw, so that it acts once per absence rather than at every poll.
struct IdleState {
  bool auto_paused = false;            // it paused a work phase for idleness
  bool break_activity_paused = false;  // it held a break because the user was active
  bool reset_applied = false;          // it reset the timer after a long absence
  bool user_idle = false;              // the last poll found the idle time at or past the pause threshold

  bool operator==(const IdleState&) const = default;
};

using IdleDetectorFactory = std::function<std::expected<std::unique_ptr<IdleDetector>, std::string>()>;

class IdleMonitor {
 public:
  static constexpr std::chrono::seconds kPollInterval{3};
  // During a break, input within this many seconds means the user is still working.
  static constexpr std::uint64_t kBreakActivitySeconds = 2;

  // A monitor that polls only when told to; try_new() is what the program uses.
  IdleMonitor(std::shared_ptr<BreakScheduler> scheduler, std::unique_ptr<IdleDetector> detector,
              IdleConfig config);

  // Builds the monitor on the detector that `make_detector` makes (the program passes the desktop's,
  // app/desktop_services.h, which also starts the game-controller thread) and starts its poll task on
  // `runtime`. Fails with the detector's error when the desktop offers no idle time; the program then
  // runs without idle detection.
  static std::expected<std::shared_ptr<IdleMonitor>, std::string> try_new(
      std::shared_ptr<BreakScheduler> scheduler, IdleConfig config, TaskRuntime& runtime, const Clock& clock,
      const IdleDetectorFactory& make_detector);

  // Replaces the configuration whole; the next poll acts on it.
  void update_config(IdleConfig config);
  IdleConfig config() const;

  // Whether the user was present at the last successful poll (true before the first one).
  bool is_active_for_stats() const;

  // One look at the idle time and what follows from it; the detector's error when it has no answer, in
  // which case nothing changes.
  std::expected<void, std::string> poll_once();

  // The poll task: a poll at once and then every 3 seconds (late ticks come back to back), until `stop`
  // is requested. A failed poll is logged and the next one comes as usual.
  void run(std::stop_token stop, const Clock& clock);

  IdleState state() const;

 private:
  // Resets the timer, once per long absence.
  void apply_reset();
  void pause_break_for_activity(const TimerState& snapshot);
  void resume_break_from_activity(const TimerState& snapshot);
  void clear_break_activity_pause(const TimerState& snapshot);
  void apply_pause(const TimerState& snapshot);
  void handle_activity(const TimerState& snapshot);

  std::shared_ptr<BreakScheduler> m_scheduler;
  std::unique_ptr<IdleDetector> m_detector;

  mutable std::mutex m_config_mutex;
  IdleConfig m_config;

  mutable std::mutex m_state_mutex;
  IdleState m_state;
};

}  // namespace halcyra
