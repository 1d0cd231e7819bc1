/*
 * Turns polled idle times into pause, resume and reset calls on the break scheduler. A poll copies
 * the configuration, takes a timer snapshot, asks the detector and notes whether the user is idle.
 * Past the reset threshold it resets and ends; otherwise it settles the hold on a break first and
 * the pause of a work phase second. The flags in m_state record what the monitor itself did, so
 * that it acts once per change and leaves pauses with other reasons alone.
 */
#include "presence/idle_monitor.h"

#include <algorithm>

#include "core/log.h"
#include "engine/break_scheduler.h"
#include "settings/app_settings.h"

namespace halcyra {
namespace {

bool paused_with(const TimerState& snapshot, PauseReason reason) {
  return snapshot.is_paused && snapshot.pause_reason == reason;
}

// Inside the pre-break warning the user is about to be told of the break; pausing for idleness then
// would hold the warning back, so the work phase runs out instead.
bool inside_pre_break_warning(const TimerState& snapshot, const BreakConfig& config) {
  // With a warning of 10 seconds, 10 down to 1 remaining are inside; 11 and 0 are not.
  return config.pre_break_notification_enabled && snapshot.remaining_seconds >= 1 &&
         snapshot.remaining_seconds <= config.pre_break_warning_seconds;
}

}  // namespace

IdleConfig idle_config_from(const AppSettings& settings) {
  return IdleConfig{
      .pause_after_seconds = settings.idle_pause_after_seconds,
      .reset_after_minutes = settings.idle_reset_after_minutes,
      .pause_breaks_on_activity = settings.pause_breaks_on_activity,
  };
}

IdleMonitor::IdleMonitor(std::shared_ptr<BreakScheduler> scheduler, std::unique_ptr<IdleDetector> detector,
                         IdleConfig config)
    : m_scheduler(std::move(scheduler)), m_detector(std::move(detector)), m_config(config) {}

std::expected<std::shared_ptr<IdleMonitor>, std::string> IdleMonitor::try_new(
    std::shared_ptr<BreakScheduler> scheduler, IdleConfig config, TaskRuntime& runtime, const Clock& clock,
    const IdleDetectorFactory& make_detector) {
  // The detector is made before anything is started, so a failure here leaves no task behind.
  auto detector = make_detector();
  if (!detector) {
    return std::unexpected(detector.error());
  }
  auto monitor = std::make_shared<IdleMonitor>(std::move(scheduler), std::move(*detector), config);
  // The task shares ownership of the monitor, but holds `clock` by reference: the clock must
  // outlive the task.
  runtime.spawn_loop("halcyra-idle", [monitor, &clock](std::stop_token stop) { monitor->run(stop, clock); });
  log::debug(log::kLibTarget, "Idle monitor task started",
             {{"poll_interval_secs", static_cast<std::uint64_t>(kPollInterval.count())}});
  return monitor;
}

IdleConfig IdleMonitor::config() const {
  std::lock_guard lock(m_config_mutex);
  return m_config;
}

void IdleMonitor::update_config(IdleConfig config) {
  {
    std::lock_guard lock(m_config_mutex);
    m_config = config;
  }
  log::debug(log::kLibTarget, "Updated idle monitor configuration",
             {{"pause_after_seconds", config.pause_after_seconds},
              {"reset_after_minutes", config.reset_after_minutes},
              {"pause_breaks_on_activity", config.pause_breaks_on_activity}});
}

bool IdleMonitor::is_active_for_stats() const {
  std::lock_guard lock(m_state_mutex);
  return !m_state.user_idle;
}

IdleState IdleMonitor::state() const {
  std::lock_guard lock(m_state_mutex);
  return m_state;
}

void IdleMonitor::run(std::stop_token stop, const Clock& clock) {
  Interval interval(clock, kPollInterval, MissedTicks::Burst);
  while (interval.tick(stop)) {
    if (auto polled = poll_once(); !polled) {
      log::warn(log::kLibTarget, "Idle monitor poll failed", {{"error", polled.error()}});
    }
  }
}

std::expected<void, std::string> IdleMonitor::poll_once() {
  IdleConfig config;
  {
    std::lock_guard lock(m_config_mutex);
    // One copy serves the whole poll, so a concurrent update_config() cannot mix old and new
    // thresholds.
    config = m_config;
  }
  // Settings read from the file at start are not range-checked, so a threshold of 0 is taken as the
  // smallest one that still means "away".
  const std::uint64_t pause_threshold = std::max<std::uint32_t>(config.pause_after_seconds, 1);
  // Widened to 64 bits before multiplying, so a large minute count cannot wrap. 5 minutes give 300
  // seconds, 0 gives 60.
  const std::uint64_t reset_threshold =
      std::uint64_t{std::max<std::uint32_t>(config.reset_after_minutes, 1)} * 60;

  const TimerState snapshot = m_scheduler->get_state();

  auto idle_duration = m_detector->idle_duration();
  if (!idle_duration) {
    return std::unexpected(idle_duration.error());
  }
  // The cast drops fractions, so 29.9 s is 29 and still below a threshold of 30. Negative
  // durations become 0.
  const std::int64_t whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(*idle_duration).count();
  const std::uint64_t idle = whole_seconds > 0 ? static_cast<std::uint64_t>(whole_seconds) : 0;

  {
    std::lock_guard lock(m_state_mutex);
    // Set after the detector's error return, so a failed poll keeps the earlier answer, and before
    // the reset branch, so the flag stays current during a long absence.
    m_state.user_idle = idle >= pause_threshold;
  }

  if (idle >= reset_threshold) {
    // A long absence ends the poll here, whether it resets the timer now or did so earlier.
    apply_reset();
    return {};
  }

  if (config.pause_breaks_on_activity) {
    if (snapshot.is_break() && idle < kBreakActivitySeconds) {
      pause_break_for_activity(snapshot);
    } else {
      // Also reached outside a break, where it merely drops a flag left over from a break that has
      // ended.
      resume_break_from_activity(snapshot);
    }
  } else {
    clear_break_activity_pause(snapshot);
  }

  if (idle >= pause_threshold) {
    apply_pause(snapshot);
  } else {
    handle_activity(snapshot);
  }
  return {};
}

void IdleMonitor::apply_reset() {
  {
    std::lock_guard lock(m_state_mutex);
    // The flag stays set until handle_activity() sees the user back, so with a 300-second
    // threshold polls at 300, 303 and 306 seconds reset once. The pause flags go too, as the reset
    // replaces what they stood for.
    if (m_state.reset_applied) {
      return;
    }
    m_state.reset_applied = true;
    m_state.auto_paused = false;
    m_state.break_activity_paused = false;
  }
  log::info(log::kLibTarget, "Idle reset threshold reached; stopping timer");
  m_scheduler->full_reset();
}

void IdleMonitor::pause_break_for_activity(const TimerState& snapshot) {
  // A break paused by hand (or for any other reason) is the user's to resume.
  if (snapshot.is_paused && snapshot.pause_reason != PauseReason::BreakActivity) {
    return;
  }
  {
    std::lock_guard lock(m_state_mutex);
    // If the break was resumed by other means while the user kept working, the flag is still set
    // and the break is not held again until a quiet poll clears it.
    if (m_state.break_activity_paused) {
      return;
    }
    m_state.break_activity_paused = true;
  }
  // A break already paused for this reason is only adopted: the flag is set so that a later poll
  // resumes it.
  if (!snapshot.is_paused) {
    log::info(log::kLibTarget, "User activity detected during break; pausing break timer");
    m_scheduler->pause_with_reason(PauseReason::BreakActivity);
  }
}

void IdleMonitor::resume_break_from_activity(const TimerState& snapshot) {
  {
    std::lock_guard lock(m_state_mutex);
    if (!m_state.break_activity_paused) {
      return;
    }
    m_state.break_activity_paused = false;
  }
  // The flag alone is not enough: if the break has ended or is now paused for another reason,
  // nothing is resumed.
  if (snapshot.is_break() && paused_with(snapshot, PauseReason::BreakActivity)) {
    log::info(log::kLibTarget, "No recent activity; resuming break timer");
    m_scheduler->resume();
  }
}

void IdleMonitor::clear_break_activity_pause(const TimerState& snapshot) {
  bool was_held = false;
  {
    std::lock_guard lock(m_state_mutex);
    // Runs at each poll that gets here with the setting off; the exchange lets only the first one
    // after a hold go on to resume.
    was_held = std::exchange(m_state.break_activity_paused, false);
  }
  if (was_held && snapshot.is_break() && paused_with(snapshot, PauseReason::BreakActivity)) {
    log::info(log::kLibTarget, "Break activity pausing disabled; resuming break timer");
    m_scheduler->resume();
  }
}

void IdleMonitor::apply_pause(const TimerState& snapshot) {
  if (snapshot.state != BreakState::Working || snapshot.is_paused) {
    return;
  }
  // Returning before the flag is set leaves a later poll free to pause.
  if (inside_pre_break_warning(snapshot, m_scheduler->get_config())) {
    return;
  }
  {
    std::lock_guard lock(m_state_mutex);
    // A work phase resumed by other means during the same absence is not paused a second time.
    if (m_state.auto_paused) {
      return;
    }
    m_state.auto_paused = true;
  }
  log::info(log::kLibTarget, "Idle pause threshold reached; pausing timer");
  m_scheduler->pause_with_reason(PauseReason::IdleAuto);
}

void IdleMonitor::handle_activity(const TimerState& snapshot) {
  std::unique_lock lock(m_state_mutex);
  // Checked before auto_paused because a reset leaves no phase to resume; the return starts a new
  // one instead.
  if (m_state.reset_applied) {
    m_state.reset_applied = false;
    m_state.auto_paused = false;
    m_state.break_activity_paused = false;
    lock.unlock();
    log::info(log::kLibTarget, "User activity detected after idle reset; starting new work session");
    m_scheduler->start_working_internal(PostureCount::Reset);
    return;
  }
  if (m_state.auto_paused) {
    // Cleared even when the snapshot no longer shows the monitor's own pause, so a stale flag
    // cannot trigger a resume later.
    m_state.auto_paused = false;
    lock.unlock();
    if (snapshot.state == BreakState::Working && paused_with(snapshot, PauseReason::IdleAuto)) {
      log::info(log::kLibTarget, "User activity detected; resuming auto-paused timer");
      m_scheduler->resume();
    }
  }
}

}  // namespace halcyra
