/*
 * Moves the break timer between its idle, work, break and daily-limit states and reports the
 * changes. A command locks the timer, edits m_timer and publishes the new snapshot before
 * unlocking. The shared steps of starting a phase sit in begin_work_locked and begin_break_locked,
 * which rely on the caller's timer lock and put their usage events in a list for the caller to
 * send afterwards. The configuration, posture count and warning flag have mutexes of their own, so
 * a reader can fetch one of them without holding up the timer.
 */
#include "engine/break_scheduler.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/float_text.h"
#include "core/log.h"

namespace halcyra {
namespace {

// A single-precision value as a JSON number that prints with the float's own shortest digits (33.333332,
// not the 33.33333206176758 that widening it to double would print).
nlohmann::json float_number(float value) {
  // Parsing the short text again gives the double nearest to those digits, and that double prints
  // the same digits.
  return std::strtod(shortest_float_text(value).c_str(), nullptr);
}

nlohmann::json phase_progress(const TimerState& state) {
  // Elapsed is read once, so the seconds and the percentage in the record describe the same
  // moment.
  std::uint32_t elapsed = state.elapsed_seconds();
  return {
      {"elapsed", elapsed},
      {"planned", state.total_seconds},
      {"percentage", float_number(completion_percentage(elapsed, state.total_seconds))},
  };
}

// Renames the fields of phase_progress for the abandoned-work event. The state passed in must
// still hold the old phase, so callers build this before the timer's fields are overwritten, or
// from a copy.
nlohmann::json abandoned_work_event(const TimerState& state, std::string_view reason) {
  nlohmann::json progress = phase_progress(state);
  return {
      {"time_worked_seconds", progress["elapsed"]},
      {"planned_duration", progress["planned"]},
      {"completion_percentage", progress["percentage"]},
      {"abandon_reason", reason},
  };
}

}  // namespace

BreakScheduler::Created BreakScheduler::create(BreakConfig config, WorkingHoursConfig working_hours,
                                               std::shared_ptr<UsageEvents> events,
                                               MilestoneFlags* milestones) {
  log::info(kEngineLogTarget, "Initializing break scheduler",
            {{"work_minutes", config.work_minutes},
             {"short_break_minutes", config.short_break_minutes},
             {"long_break_minutes", config.long_break_minutes},
             {"breaks_until_long", config.breaks_until_long},
             {"posture_enabled", config.posture_enabled},
             {"posture_minutes", config.posture_minutes},
             {"working_hours_enabled", working_hours.enabled}});
  // The constructor is private, so std::make_shared could not reach it. The log call above reads
  // working_hours.enabled first because the value is moved from here.
  std::shared_ptr<BreakScheduler> scheduler(
      new BreakScheduler(config, std::move(working_hours), std::move(events),
                         milestones != nullptr ? *milestones : MilestoneFlags::process()));
  // The receiver is taken before the handle is moved into the result; after that move the local
  // pointer is empty.
  Receiver receiver = scheduler->m_sender.subscribe();
  return Created{std::move(scheduler), std::move(receiver)};
}

BreakScheduler::BreakScheduler(BreakConfig config, WorkingHoursConfig working_hours,
                               std::shared_ptr<UsageEvents> events, MilestoneFlags& milestones)
    : m_config(config),
      m_working_hours(std::move(working_hours)),
      m_events(std::move(events)),
      m_milestones(milestones) {}

void BreakScheduler::track(std::string_view name) const {
  track(name, nlohmann::json::object());
}

void BreakScheduler::track(std::string_view name, nlohmann::json properties) const {
  // The usage sink may be null, in which case events are dropped and the timer works as usual.
  if (m_events) {
    m_events->track_event(name, std::move(properties));
  }
}

TimerState BreakScheduler::get_state() const {
  std::lock_guard lock(m_timer_mutex);
  return m_timer;
}

void BreakScheduler::wait_for_publisher() const {
  // Taking the lock is the whole job: the guard gets it once the current holder is done and
  // releases it at once. A thread that already holds the timer lock must not call this, as the
  // mutex is not recursive.
  std::lock_guard lock(m_timer_mutex);
}

BreakConfig BreakScheduler::get_config() const {
  std::lock_guard lock(m_config_mutex);
  return m_config;
}

// Takes the config, timer and posture locks one after another, not nested, so the answer may mix
// values from slightly different moments. That is enough for a display value.
std::optional<std::uint32_t> BreakScheduler::get_posture_remaining() const {
  BreakConfig config = get_config();
  if (!config.posture_enabled || config.posture_minutes == 0) {
    return std::nullopt;
  }
  if (get_state().state != BreakState::Working) {
    return std::nullopt;
  }
  std::uint32_t interval = minutes_to_seconds(config.posture_minutes);
  std::lock_guard lock(m_posture_mutex);
  // Guards the unsigned subtraction. With a 30-minute interval and 1750 seconds counted the answer
  // is 50; if the interval is then cut to 25 minutes (1500 seconds), it is 0 instead of a wrapped
  // huge number.
  return interval > m_posture_elapsed ? interval - m_posture_elapsed : 0;
}

// Sends in the order gathered and moves the properties out, so the list is emptied afterwards and
// cannot be sent twice. Call it with the timer lock released.
void BreakScheduler::send_events(PendingEvents& events) const {
  for (auto& [name, properties] : events) {
    track(name, std::move(properties));
  }
  events.clear();
}

// Overwrites whatever phase was there, pause included, but leaves breaks_completed alone. A caller
// that counts a break must raise the number first, or the snapshot published here carries the old
// one.
void BreakScheduler::begin_work_locked(PostureCount posture, PendingEvents& events) {
  std::uint32_t length;
  {
    // The config lock is held only for this read. A caller that already holds it would deadlock
    // here.
    std::lock_guard config_lock(m_config_mutex);
    length = minutes_to_seconds(m_config.work_minutes);
  }
  m_timer.state = BreakState::Working;
  m_timer.remaining_seconds = length;
  m_timer.total_seconds = length;
  m_timer.is_paused = false;
  m_timer.pause_reason.reset();
  {
    // A new work phase may give its own pre-break warning, so the mark of the previous one is
    // cleared.
    std::lock_guard warned_lock(m_pre_break_mutex);
    m_pre_break_warned = false;
  }
  log::info(kEngineLogTarget, "Starting working session",
            {{"duration_seconds", length}, {"breaks_completed", m_timer.breaks_completed}});
  // Reset starts the posture interval afresh; Keep lets it run on across the phase change, as when
  // a coming break is skipped and the user never stopped working.
  if (posture == PostureCount::Reset) {
    {
      std::lock_guard lock(m_posture_mutex);
      m_posture_elapsed = 0;
    }
    log::debug(kEngineLogTarget, "Reset posture elapsed counter");
  } else {
    log::debug(kEngineLogTarget, "Preserving posture elapsed counter");
  }
  publish(m_timer);
  // exchange returns the old value, so even with several threads only the first caller sees false
  // and queues the event. By default the flags belong to the process, so a second scheduler would
  // not repeat it.
  if (!m_milestones.FIRST_WORK_STARTED.exchange(true)) {
    events.emplace_back("first_pomodoro_started", nlohmann::json::object());
    log::info(kEngineLogTarget, "First pomodoro started - onboarding milestone");
  }
}

// The break counterpart of begin_work_locked. It touches neither the posture count nor the
// pre-break mark, and it does not raise breaks_completed: starting a break does not count it.
void BreakScheduler::begin_break_locked(BreakKind kind, PendingEvents& events) {
  std::uint32_t length;
  {
    std::lock_guard config_lock(m_config_mutex);
    length = minutes_to_seconds(kind == BreakKind::Long ? m_config.long_break_minutes
                                                        : m_config.short_break_minutes);
  }
  m_timer.state = kind == BreakKind::Long ? BreakState::LongBreak : BreakState::ShortBreak;
  m_timer.remaining_seconds = length;
  m_timer.total_seconds = length;
  m_timer.is_paused = false;
  m_timer.pause_reason.reset();
  log::info(kEngineLogTarget, "Starting break period",
            {{"break_type", kind_text(kind)},
             {"duration_seconds", length},
             {"breaks_completed", m_timer.breaks_completed}});
  publish(m_timer);
  events.emplace_back("break_start", nlohmann::json{{"break_type", kind_text(kind)},
                                                    {"duration_seconds", length},
                                                    {"breaks_completed", m_timer.breaks_completed}});
}

void BreakScheduler::start_working_internal(PostureCount posture) {
  PendingEvents events;
  {
    std::lock_guard timer_lock(m_timer_mutex);
    begin_work_locked(posture, events);
  }
  send_events(events);
}

void BreakScheduler::start_break(BreakKind kind) {
  PendingEvents events;
  {
    std::lock_guard timer_lock(m_timer_mutex);
    begin_break_locked(kind, events);
  }
  send_events(events);
}

// Works in any state and does not check that a phase is running. Remaining time is left as it is,
// so resume carries on from the same second.
void BreakScheduler::pause_with_reason(PauseReason reason) {
  {
    std::lock_guard lock(m_timer_mutex);
    // Only a repeat of the same reason is ignored. A pause for another reason replaces the stored
    // one and is published, so the latest reason wins.
    if (m_timer.is_paused && m_timer.pause_reason == reason) {
      return;
    }
    m_timer.is_paused = true;
    m_timer.pause_reason = reason;
    log::info(kEngineLogTarget, "Pausing timer",
              {{"state", log_name(m_timer.state)},
               {"remaining_seconds", m_timer.remaining_seconds},
               {"pause_reason", log_name(reason)}});
    publish(m_timer);
  }
}

void BreakScheduler::resume() {
  {
    std::lock_guard lock(m_timer_mutex);
    // Both the flag and the reason must be clear for this to be a no-op; if either is set, both
    // are cleared and a snapshot goes out.
    if (!m_timer.is_paused && !m_timer.pause_reason) {
      return;
    }
    m_timer.is_paused = false;
    m_timer.pause_reason.reset();
    log::info(kEngineLogTarget, "Resuming timer",
              {{"state", log_name(m_timer.state)}, {"remaining_seconds", m_timer.remaining_seconds}});
    publish(m_timer);
  }
}

std::optional<SkippedBreak> BreakScheduler::skip(SkipSource source) {
  PendingEvents events;
  std::optional<SkippedBreak> skipped;
  {
    std::lock_guard timer_lock(m_timer_mutex);
    // begin_work_locked overwrites m_timer, so the old phase is copied first; the break kind and
    // the progress figures below come from this copy.
    const TimerState before = m_timer;
    if (before.is_break()) {
      const BreakKind kind = before.state == BreakState::LongBreak ? BreakKind::Long : BreakKind::Short;
      skipped = SkippedBreak{kind, true};
      log::info(kEngineLogTarget, "Skipping remaining break time", {{"break_type", log_name(before.state)}});
      // Raised before the work phase starts so that its snapshot already shows the skipped break
      // as counted. The addition stops at the 32-bit maximum instead of wrapping to 0.
      m_timer.breaks_completed = saturating_add_u32(m_timer.breaks_completed, 1);
      begin_work_locked(PostureCount::Reset, events);
      nlohmann::json progress = phase_progress(before);
      events.emplace_back("break_interrupted",
                          nlohmann::json{{"source", source_text(source)},
                                         {"break_type", kind_text(skipped->kind)},
                                         {"time_taken_seconds", progress["elapsed"]},
                                         {"planned_duration", progress["planned"]},
                                         {"completion_percentage", progress["percentage"]}});
    } else if (before.state == BreakState::Working) {
      BreakConfig config;
      {
        // One copy supplies both the cycle length and the break durations, so they belong to the
        // same configuration. The lock must be gone before begin_work_locked, which takes it
        // again.
        std::lock_guard config_lock(m_config_mutex);
        config = m_config;
      }
      // Uses the count from before the increment, since that is what decides which break was due.
      // Reading the raised count would report the break after it.
      skipped = SkippedBreak{coming_break_kind(before.breaks_completed, config.breaks_until_long), false};
      m_timer.breaks_completed = saturating_add_u32(m_timer.breaks_completed, 1);
      log::info(kEngineLogTarget, "Skipping upcoming break and continuing work",
                {{"breaks_completed", m_timer.breaks_completed}});
      // No break was taken, so the posture interval keeps counting. The skip of a running break
      // above resets it instead.
      begin_work_locked(PostureCount::Keep, events);
      events.emplace_back("work_session_abandoned", abandoned_work_event(before, "skipped"));
      std::uint32_t skipped_length = minutes_to_seconds(
          skipped->kind == BreakKind::Long ? config.long_break_minutes : config.short_break_minutes);
      events.emplace_back("upcoming_break_skipped",
                          nlohmann::json{{"source", source_text(source)},
                                         {"skipped_break_type", kind_text(skipped->kind)},
                                         {"skipped_break_duration_seconds", skipped_length}});
    } else {
      // Reached when idle or at the daily limit: nothing is changed or published, and the caller
      // gets an empty optional.
      log::warn(kEngineLogTarget, "Skip requested but timer is not in a skippable state",
                {{"state", log_name(before.state)}});
    }
  }
  send_events(events);
  return skipped;
}

// breaks_completed is not raised, so the snoozed break does not count as taken. The posture count
// is also left as it is.
std::expected<void, std::string> BreakScheduler::snooze_current_break(std::uint32_t seconds) {
  {
    std::lock_guard lock(m_timer_mutex);
    if (!m_timer.is_break()) {
      return std::unexpected(std::string("Can only snooze while on a break"));
    }
    m_timer.state = BreakState::Working;
    m_timer.remaining_seconds = seconds;
    // The total is set along with the remainder, so progress starts from zero over the snooze
    // itself, not over the length of the break it replaces.
    m_timer.total_seconds = seconds;
    m_timer.is_paused = false;
    {
      std::lock_guard warned_lock(m_pre_break_mutex);
      m_pre_break_warned = false;
    }
    log::info(kEngineLogTarget, "Snoozing current break and resuming work",
              {{"snooze_seconds", seconds}, {"breaks_completed", m_timer.breaks_completed}});
    publish(m_timer);
  }
  track("break_snooze", {{"snooze_seconds", seconds}});
  return {};
}

std::expected<void, std::string> BreakScheduler::postpone_current_work(std::uint32_t seconds) {
  std::uint32_t new_total;
  {
    std::lock_guard lock(m_timer_mutex);
    if (m_timer.state != BreakState::Working) {
      return std::unexpected(std::string("Can only postpone during working state"));
    }
    // Remaining and total grow by the same amount, so the elapsed time stays put: 300 of 1500
    // seconds left plus 300 gives 600 of 1800, with 1200 elapsed both times.
    m_timer.remaining_seconds = saturating_add_u32(m_timer.remaining_seconds, seconds);
    m_timer.total_seconds = saturating_add_u32(m_timer.total_seconds, seconds);
    log::info(kEngineLogTarget, "Postponed current work session",
              {{"added_seconds", seconds}, {"new_remaining_seconds", m_timer.remaining_seconds}});
    publish(m_timer);
    // Copied under the lock because the event is sent after it is released, when another thread
    // may have changed the timer.
    new_total = m_timer.total_seconds;
  }
  track("break_postpone", {{"added_seconds", seconds}, {"new_total_duration", new_total}});
  return {};
}

// Goes idle but keeps breaks_completed, so the cycle continues where it was at the next start.
// full_reset is the one that clears the count.
void BreakScheduler::stop() {
  {
    std::lock_guard lock(m_timer_mutex);
    if (m_timer.state == BreakState::Working) {
      track("work_session_abandoned", abandoned_work_event(m_timer, "stopped"));
    }
    m_timer.state = BreakState::Idle;
    m_timer.remaining_seconds = 0;
    m_timer.total_seconds = 0;
    m_timer.is_paused = false;
    log::info(kEngineLogTarget, "Stopping timer and resetting state");
    publish(m_timer);
  }
}

void BreakScheduler::full_reset() {
  std::lock_guard lock(m_timer_mutex);
  // Saved for the log line, as the assignment below sets the whole state back to its defaults.
  std::uint32_t previous = m_timer.breaks_completed;
  m_timer = TimerState{};
  log::info(kEngineLogTarget, "Full reset: stopping timer and resetting cycle progress",
            {{"previous_breaks_completed", previous}});
  {
    std::lock_guard posture_lock(m_posture_mutex);
    m_posture_elapsed = 0;
  }
  publish(m_timer);
}

void BreakScheduler::trigger_daily_limit_reached() {
  std::uint32_t breaks_completed;
  {
    std::lock_guard lock(m_timer_mutex);
    // This check makes repeated triggers harmless: outside a work phase nothing is published and
    // no event is sent. run_daily_limit_step relies on it when both of its triggers run in one
    // pass.
    if (m_timer.state != BreakState::Working) {
      return;
    }
    m_timer.state = BreakState::DailyLimitReached;
    m_timer.remaining_seconds = 0;
    m_timer.total_seconds = 0;
    m_timer.is_paused = false;
    m_timer.pause_reason.reset();
    log::info(kEngineLogTarget, "Daily work limit reached");
    publish(m_timer);
    breaks_completed = m_timer.breaks_completed;
  }
  track("daily_limit_reached", {{"breaks_completed_today", breaks_completed}});
}

// Holds the timer and config locks together, so no phase can start with the old length while the
// running one is being refitted.
void BreakScheduler::update_config(BreakConfig config) {
  log::info(kEngineLogTarget, "Updating break scheduler configuration",
            {{"work_minutes", config.work_minutes},
             {"short_break_minutes", config.short_break_minutes},
             {"long_break_minutes", config.long_break_minutes},
             {"breaks_until_long", config.breaks_until_long},
             {"posture_enabled", config.posture_enabled},
             {"posture_minutes", config.posture_minutes}});
  {
    std::lock_guard timer_lock(m_timer_mutex);
    std::lock_guard config_lock(m_config_mutex);
    std::optional<std::uint32_t> minutes;
    bool changed = false;
    switch (m_timer.state) {
      case BreakState::Working:
        minutes = config.work_minutes;
        break;
      case BreakState::ShortBreak:
        minutes = config.short_break_minutes;
        break;
      case BreakState::LongBreak:
        minutes = config.long_break_minutes;
        break;
      // Idle and the daily limit have no configured length, so minutes stays empty and only the
      // stored configuration changes.
      default:
        break;
    }
    if (minutes) {
      // The time already spent in the phase is kept; a phase that has already run longer than its new
      // length ends at the next running tick.
      std::uint32_t total = minutes_to_seconds(*minutes);
      // Capping the spent time keeps the subtraction from wrapping. With 900 seconds spent of
      // 1500, a new length of 20 minutes leaves 300 of 1200; a new length of 10 minutes caps spent
      // at 600 and leaves 0.
      std::uint32_t spent = std::min(m_timer.elapsed_seconds(), total);
      std::uint32_t remaining = total - spent;
      // Saving settings that do not affect the running phase leaves both numbers equal, so
      // listeners get no needless snapshot.
      if (total != m_timer.total_seconds || remaining != m_timer.remaining_seconds) {
        m_timer.total_seconds = total;
        m_timer.remaining_seconds = remaining;
        changed = true;
      }
    }
    m_config = config;
    if (changed) {
      publish(m_timer);
    }
  }
}

void BreakScheduler::update_working_hours(WorkingHoursConfig working_hours) {
  log::info(kEngineLogTarget, "Updating working hours configuration",
            {{"enabled", working_hours.enabled}, {"mode", debug_name(working_hours.mode)}});
  std::lock_guard lock(m_working_hours_mutex);
  // The log line above has to come first, as the argument is empty-handed after this move.
  m_working_hours = std::move(working_hours);
}

WorkingHoursConfig BreakScheduler::get_working_hours() const {
  std::lock_guard lock(m_working_hours_mutex);
  return m_working_hours;
}

}  // namespace halcyra
