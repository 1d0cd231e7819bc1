#include "app/timer_event_listener.h"

#include <utility>

#include "app/app_state.h"
#include "core/json/json.h"
#include "core/log.h"
#include "engine/daily_limit.h"
#include "i18n/translate.h"
#include "presence/idle_monitor.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"

namespace halcyra {
namespace {

std::vector<log::Field> snapshot_fields(const TimerState& snapshot) {
  return {{"phase", log_name(snapshot.state)},
          {"remaining_seconds", snapshot.remaining_seconds},
          {"breaks_completed", snapshot.breaks_completed},
          {"paused", snapshot.is_paused}};
}

std::string_view toast_message(BreakKind kind) {
  return kind == BreakKind::Long ? "prebreak-toast-long" : "prebreak-toast-short";
}

void warn_on_failure(const std::expected<void, std::string>& outcome, std::string_view message) {
  if (!outcome) {
    log::warn(log::kLibTarget, message, {{"error", outcome.error()}});
  }
}

}  // namespace

std::string break_overlay_route(std::string_view theme, const RandomSource& random) {
  return full_break_route(break_background(theme, random));
}

TimerEventListener::TimerEventListener(const ManagedState& managed,
                                       std::shared_ptr<StatisticsManager> statistics,
                                       std::shared_ptr<TimerEventHost> host, const Clock& clock,
                                       RandomSource random)
    : m_managed(managed),
      m_statistics(std::move(statistics)),
      m_host(std::move(host)),
      m_clock(clock),
      m_random(random ? std::move(random) : RandomSource(system_random)) {}

std::shared_ptr<AppState> TimerEventListener::app_state() const {
  return m_managed.try_get<AppState>();
}

void TimerEventListener::play(AppState* state, std::string AppSettings::*sound) {
  // Without the application state there are no settings to say which sound, so none plays.
  if (state != nullptr) {
    m_host->play_notification_sound(state->current_settings().*sound);
  }
}

void TimerEventListener::handle(const TimerState& snapshot) {
  const bool changed = !m_previous || m_previous->state != snapshot.state;
  std::shared_ptr<AppState> state = app_state();

  if (changed) {
    log::info(log::kLibTarget, "Timer state changed", snapshot_fields(snapshot));
    record_statistics(snapshot, state.get());
    const bool in_meeting = state != nullptr && m_host->is_in_meeting();
    const bool no_interruptions = state != nullptr && state->no_interruptions->load();
    switch (snapshot.state) {
      case BreakState::Idle:
        break;
      case BreakState::Working:
        on_working();
        break;
      case BreakState::ShortBreak:
      case BreakState::LongBreak:
        on_break(snapshot, state.get(), in_meeting, no_interruptions);
        break;
      case BreakState::PostureReminder:
        on_posture_reminder(state.get(), in_meeting);
        break;
      case BreakState::PreBreakWarning:
        if (state != nullptr) {
          on_pre_break_warning(snapshot, *state, in_meeting, no_interruptions);
        }
        break;
      case BreakState::DailyLimitReached:
        if (state != nullptr) {
          handle_daily_limit_reached(*state, *m_host, in_meeting, no_interruptions);
        }
        break;
    }
  } else {
    log::trace(log::kLibTarget, "Timer tick", snapshot_fields(snapshot));
  }
  m_previous = snapshot;

  count_worked_second(snapshot, state.get());
  // The tray refresh reads the timer. Waking this thread can put the scheduler's thread aside while it
  // still holds the timer's lock; the wait for it is spent here rather than by the main thread, which
  // would otherwise sleep on the lock and wake a second time.
  if (state != nullptr && state->scheduler != nullptr) {
    state->scheduler->wait_for_publisher();
  }
  const TimerUpdateOutcome published = m_host->publish_timer_update(json::to_text(snapshot));
  warn_on_failure(published.emitted, "Failed to emit timer update to frontend");
  warn_on_failure(published.tray_refreshed, "Failed to refresh tray status");
  refresh_light_break_panel(snapshot, state.get());
  run_pre_break_countdown(snapshot, state.get());
}

void TimerEventListener::record_statistics(const TimerState& snapshot, AppState* state) {
  const BreakState now = snapshot.state;
  if (m_previous && m_previous->is_break() && m_previous->remaining_seconds == 0 &&
      now == BreakState::Working) {
    // Only a break that ran out is completed; one left with time remaining was skipped, snoozed or stopped.
    const bool was_long = m_previous->state == BreakState::LongBreak;
    m_statistics->record_break(was_long ? BreakType::Long : BreakType::Short, BreakOutcome::Completed);
    log::debug(log::kLibTarget,
               was_long ? "Recorded long break as completed" : "Recorded short break as completed");
    play(state, &AppSettings::sound_break_end);
  }
  if (m_previous && m_previous->state == BreakState::Working &&
      (now == BreakState::Idle || now == BreakState::ShortBreak || now == BreakState::LongBreak ||
       now == BreakState::DailyLimitReached)) {
    m_statistics->end_work_session();
    log::debug(log::kLibTarget, "Ended work session");
  }
  // A posture reminder or a pre-break warning interrupts no session, so the return from one opens none.
  if (now == BreakState::Working && (!m_previous || (m_previous->state != BreakState::PostureReminder &&
                                                     m_previous->state != BreakState::PreBreakWarning))) {
    m_statistics->start_work_session();
    log::debug(log::kLibTarget, "Started work session");
  }
}

void TimerEventListener::on_working() {
  log::debug(log::kLibTarget, "Hiding break overlays");
  warn_on_failure(m_host->hide_break_overlay_windows(), "Failed to hide break overlay windows");
  warn_on_failure(m_host->hide_light_break_panel_and_wait(), "Failed to hide light break notification");
}

void TimerEventListener::on_break(const TimerState& snapshot, AppState* state, bool in_meeting,
                                  bool no_interruptions) {
  const bool is_long_break = snapshot.state == BreakState::LongBreak;
  play(state, &AppSettings::sound_break_start);
  if (in_meeting || no_interruptions) {
    // The break runs on in the scheduler; if it runs out it is still recorded as completed.
    log::info(log::kLibTarget, "Suppressing break overlay",
              {{"is_long_break", is_long_break},
               {"in_meeting", in_meeting},
               {"no_interruptions", no_interruptions}});
  } else {
    const AppSettings settings = state != nullptr ? state->current_settings() : AppSettings::defaults();
    if (settings.break_mode == BreakMode::Light) {
      log::debug(log::kLibTarget, "Showing light break notification", {{"is_long_break", is_long_break}});
      // The scheduler's state now, not the received copy, with a fresh copy of the settings.
      TimerState current;
      current.state = snapshot.state;
      if (state != nullptr) {
        current = state->scheduler->get_state();
      }
      const AppSettings fresh = state != nullptr ? state->current_settings() : settings;
      warn_on_failure(m_host->show_light_break_panel_and_wait(settings.light_break_position, current, fresh),
                      "Failed to show light break notification");
    } else {
      const std::string route = state != nullptr ? break_overlay_route(settings.theme, m_random)
                                                 : std::string("overlay?theme=forest");
      log::debug(log::kLibTarget, "Showing fullscreen break overlay",
                 {{"is_long_break", is_long_break}, {"route", route}});
      warn_on_failure(m_host->show_break_overlay_windows(route, is_long_break),
                      "Failed to show break overlay windows");
    }
  }
  warn_on_failure(m_host->hide_prebreak_ui(), "Failed to hide prebreak UI");
  forget_pre_break_warning();
}

void TimerEventListener::forget_pre_break_warning() {
  m_pre_break_deadline.reset();
  m_announced_kind.reset();
  m_ring_waits_for_next_tick = false;
}

void TimerEventListener::on_posture_reminder(AppState* state, bool in_meeting) {
  // No Interruptions mode does not hold the posture reminder back; only a meeting does.
  if (in_meeting) {
    log::info(log::kLibTarget, "Suppressing posture reminder - user is in a meeting");
    return;
  }
  log::info(log::kLibTarget, "Triggering posture reminder flash");
  play(state, &AppSettings::sound_posture);
  warn_on_failure(m_host->show_posture_flash(), "Failed to show posture flash");
}

void TimerEventListener::on_pre_break_warning(const TimerState& snapshot, AppState& state, bool in_meeting,
                                              bool no_interruptions) {
  if (in_meeting || no_interruptions) {
    log::info(log::kLibTarget, "Suppressing pre-break warning",
              {{"in_meeting", in_meeting}, {"no_interruptions", no_interruptions}});
    return;
  }
  const AppSettings settings = state.current_settings();
  const BreakConfig config = state.scheduler->get_config();
  // A warning published just before the setting was switched off reaches the pages as a timer update only.
  if (!settings.pre_break_notification_enabled) {
    return;
  }
  m_host->play_notification_sound(settings.sound_prebreak);
  const BreakKind kind = coming_break_kind(snapshot.breaks_completed, config.breaks_until_long);

  PrebreakToast toast;
  toast.remaining_seconds = snapshot.remaining_seconds;
  toast.text =
      localized_timer_label_for_locale(settings.locale, toast_message(kind), snapshot.remaining_seconds);
  toast.skip_title = tr_for_locale(settings.locale, "prebreak-button-skip");
  toast.postpone1_title = tr_for_locale(settings.locale, "prebreak-button-postpone1");
  toast.postpone5_title = tr_for_locale(settings.locale, "prebreak-button-postpone5");
  toast.can_skip = settings.break_discipline == BreakDiscipline::Relaxed;
  toast.can_postpone = settings.break_discipline != BreakDiscipline::Strict;
  m_announced_kind = kind;
  m_ring_waits_for_next_tick = true;
  warn_on_failure(m_host->post_show_prebreak_toast(toast), "Failed to show native pre-break toast");

  m_pre_break_deadline = m_clock.now() + std::chrono::seconds(snapshot.remaining_seconds);
  if (settings.cursor_badge_enabled) {
    m_host->start_cursor_badge();
  }
  const std::string payload =
      fmt::format(R"({{"kind":"{}","remainingSeconds":{}}})", kind_text(kind), snapshot.remaining_seconds);
  (void)m_host->emit_event_text("pre-break-warning", payload);
}

void TimerEventListener::count_worked_second(const TimerState& snapshot, AppState* state) {
  if (snapshot.state != BreakState::Working || snapshot.is_paused) {
    return;
  }
  // A second the idle monitor saw the user away from is not work; without a monitor every second is.
  const bool active =
      state == nullptr || state->idle_monitor == nullptr || state->idle_monitor->is_active_for_stats();
  if (active) {
    m_statistics->increment_active_session(1);
  }
  if (state != nullptr) {
    run_daily_limit_step(*state, *m_host, m_clock);
  }
}

void TimerEventListener::refresh_light_break_panel(const TimerState& snapshot, AppState* state) {
  if (!snapshot.is_break() || state == nullptr) {
    return;
  }
  AppSettings settings = state->current_settings();
  if (settings.break_mode != BreakMode::Light || m_host->is_in_meeting() || state->no_interruptions->load()) {
    return;
  }
  m_host->post_update_light_break_panel(snapshot, settings);
}

void TimerEventListener::run_pre_break_countdown(const TimerState& snapshot, AppState* state) {
  if (!m_pre_break_deadline) {
    return;
  }
  // The cursor badge's ring spins from the warning until the countdown moves on at a later tick of the
  // scheduler. The tick that raises the warning also counts down and publishes that state tens of
  // milliseconds later; it still belongs to the warning's own second, and had it moved the ring, the
  // ring would have stopped spinning before the badge was first drawn.
  CursorRing ring = CursorRing::Follows;
  if (snapshot.state == BreakState::PreBreakWarning) {
    m_pre_break_deadline = m_clock.now() + std::chrono::seconds(snapshot.remaining_seconds);
    ring = CursorRing::KeepsSpinning;
  } else if (m_clock.now() >= *m_pre_break_deadline) {
    // The deadline is the warning's own: a pause or a postponement does not move it.
    (void)m_host->hide_prebreak_ui();
    forget_pre_break_warning();
    return;
  } else if (std::exchange(m_ring_waits_for_next_tick, false)) {
    ring = CursorRing::KeepsSpinning;
  }
  if (m_announced_kind && state != nullptr) {
    const std::string locale = state->current_settings().locale;
    m_host->post_update_prebreak_toast(
        snapshot.remaining_seconds,
        localized_timer_label_for_locale(locale, toast_message(*m_announced_kind),
                                         snapshot.remaining_seconds),
        ring);
  }
}

void TimerEventListener::run(BreakScheduler::Receiver& receiver, std::stop_token stop) {
  while (true) {
    auto received = receiver.recv(stop);
    switch (received.status) {
      case Received<TimerState>::Status::Value:
        handle(*received.value);
        break;
      case Received<TimerState>::Status::Lagged:
        log::warn(log::kLibTarget, "Timer event listener fell behind the timer channel",
                  {{"missed", received.missed}});
        break;
      case Received<TimerState>::Status::Closed:
        log::debug(log::kLibTarget, "Timer event listener exited");
        return;
      case Received<TimerState>::Status::Stopped:
      case Received<TimerState>::Status::Empty:
        return;
    }
  }
}

void start_timer_event_listener(TaskRuntime& tasks, BreakScheduler::Receiver receiver,
                                const ManagedState& managed, std::shared_ptr<StatisticsManager> statistics,
                                std::shared_ptr<TimerEventHost> host, const Clock& clock) {
  auto listener =
      std::make_shared<TimerEventListener>(managed, std::move(statistics), std::move(host), clock);
  auto channel = std::make_shared<BreakScheduler::Receiver>(std::move(receiver));
  tasks.spawn_loop("halcyra-timer-ev",
                   [listener, channel](std::stop_token stop) { listener->run(*channel, stop); });
}

}  // namespace halcyra
