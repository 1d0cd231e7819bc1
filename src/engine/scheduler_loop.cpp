// The one-second loop of the break scheduler: working hours, posture reminders, the pre-break warning,
// the countdown and the switch between work and breaks. A tick holds the timer's lock from start to end,
// also while it publishes and while it starts the next phase, so that no skip or pause can land between
// the end of one phase and the start of the next.

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "engine/break_scheduler.h"
#include "engine/working_hours.h"

namespace halcyra {

void BreakScheduler::apply_working_hours(const LocalDateTime& now) {
  WorkingHoursConfig hours;
  {
    std::lock_guard lock(m_working_hours_mutex);
    hours = m_working_hours;
  }
  bool within = is_within_working_hours(hours, now);

  std::lock_guard flag_lock(m_working_hours_paused_mutex);
  if (hours.enabled && within) {
    if (m_working_hours_paused && m_timer.is_paused && m_timer.state != BreakState::Idle) {
      log::info(kEngineLogTarget, "Back within working hours - auto-resuming scheduler");
      m_timer.is_paused = false;
      publish(m_timer);
      track("working_hours_entered");
    }
    m_working_hours_paused = false;
  } else if (hours.enabled) {
    // A timer that is already paused, for whatever reason, is left alone, and so is the flag: the loop
    // resumes only what it paused itself.
    if (m_timer.state != BreakState::Idle && !m_timer.is_paused) {
      log::info(kEngineLogTarget, "Outside working hours - auto-pausing scheduler");
      m_timer.is_paused = true;
      publish(m_timer);
      track("working_hours_exited");
      m_working_hours_paused = true;
    }
  } else {
    if (m_working_hours_paused && m_timer.is_paused && m_timer.state != BreakState::Idle) {
      log::info(kEngineLogTarget, "Working hours disabled - clearing auto-pause");
      m_timer.is_paused = false;
      publish(m_timer);
    }
    m_working_hours_paused = false;
  }
}

void BreakScheduler::tick(const LocalDateTime& now) {
  std::lock_guard timer_lock(m_timer_mutex);
  apply_working_hours(now);
  if (m_timer.is_paused || m_timer.state == BreakState::Idle) {
    return;
  }

  {
    std::unique_lock config_lock(m_config_mutex);
    const BreakConfig& config = m_config;
    if (config.posture_enabled && config.posture_minutes > 0 && m_timer.state == BreakState::Working) {
      std::uint32_t interval = minutes_to_seconds(config.posture_minutes);
      std::unique_lock posture_lock(m_posture_mutex);
      m_posture_elapsed = saturating_add_u32(m_posture_elapsed, 1);
      if (m_posture_elapsed >= interval) {
        log::debug(kEngineLogTarget, "Posture reminder interval reached", {{"interval_seconds", interval}});
        m_posture_elapsed = 0;
        posture_lock.unlock();
        config_lock.unlock();
        TimerState marker;
        marker.state = BreakState::PostureReminder;
        marker.breaks_completed = m_timer.breaks_completed;
        publish(marker);
        publish(m_timer);
        // The reminder takes this tick: no warning and no countdown, so every reminder makes the work
        // phase one second longer.
        return;
      }
    }

    if (m_timer.state == BreakState::Working) {
      std::lock_guard warned_lock(m_pre_break_mutex);
      if (config.pre_break_notification_enabled && !m_pre_break_warned && m_timer.remaining_seconds >= 1 &&
          m_timer.remaining_seconds <= config.pre_break_warning_seconds) {
        m_pre_break_warned = true;
        log::debug(kEngineLogTarget, "Pre-break warning threshold reached",
                   {{"remaining_seconds", m_timer.remaining_seconds},
                    {"threshold_seconds", config.pre_break_warning_seconds}});
        TimerState marker = m_timer;
        marker.state = BreakState::PreBreakWarning;
        publish(marker);
      }
    }
  }

  if (m_timer.remaining_seconds > 0) {
    --m_timer.remaining_seconds;
    if (m_timer.remaining_seconds > 0) {
      publish(m_timer);
      return;
    }
  }
  finish_phase();
}

// The usage events of a phase change are sent here under the timer's lock, like the working-hours ones,
// so that they keep their order around the snapshot of the new phase; sending one never waits.
void BreakScheduler::finish_phase() {
  PendingEvents events;
  switch (m_timer.state) {
    case BreakState::ShortBreak:
    case BreakState::LongBreak: {
      publish(m_timer);
      m_timer.breaks_completed = saturating_add_u32(m_timer.breaks_completed, 1);
      const TimerState ended = m_timer;
      log::debug(kEngineLogTarget, "Break finished; resuming work session",
                 {{"break_type", log_name(ended.state)}, {"total_breaks_completed", ended.breaks_completed}});
      bool was_long = ended.state == BreakState::LongBreak;
      track("break_completed",
            {{"break_type", was_long ? "long" : "short"}, {"duration_seconds", ended.total_seconds}});
      if (!m_milestones.FIRST_POMODORO_COMPLETED.exchange(true)) {
        track("first_pomodoro_completed", {{"was_long_break", was_long}});
        log::info(kEngineLogTarget, "First complete pomodoro cycle finished - onboarding milestone");
      }
      begin_work_locked(PostureCount::Reset, events);
      send_events(events);
      return;
    }
    case BreakState::Working: {
      std::uint32_t breaks_until_long;
      {
        std::lock_guard config_lock(m_config_mutex);
        breaks_until_long = m_config.breaks_until_long;
      }
      const TimerState ended = m_timer;
      BreakKind next = coming_break_kind(ended.breaks_completed, breaks_until_long);
      log::debug(
          kEngineLogTarget, "Work session completed; transitioning to break",
          {{"breaks_completed", ended.breaks_completed}, {"next_is_long_break", next == BreakKind::Long}});
      track("work_session_completed",
            {{"duration_seconds", ended.total_seconds}, {"was_long_break_next", next == BreakKind::Long}});
      begin_break_locked(next, events);
      send_events(events);
      return;
    }
    case BreakState::DailyLimitReached:
      // Held at the limit: republished every running second until something leaves the state.
      publish(m_timer);
      return;
    default:
      return;
  }
}

void BreakScheduler::run(std::stop_token stop, const Clock& clock) {
  Interval interval(clock, std::chrono::seconds(1), MissedTicks::Burst);
  while (interval.tick(stop)) {
    tick(clock.local_now());
  }
}

void start_scheduler_loop(TaskRuntime& tasks, std::shared_ptr<BreakScheduler> scheduler, const Clock& clock) {
  tasks.spawn_loop("break-scheduler", [scheduler = std::move(scheduler), &clock](std::stop_token stop) {
    log::debug(kEngineLogTarget, "Break scheduler loop started");
    scheduler->run(stop, clock);
  });
}

}  // namespace halcyra
