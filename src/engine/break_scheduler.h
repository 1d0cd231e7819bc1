#pragma once

// The one break timer of the process and the only writer of the timer state. Every change of the timer,
// a phase change included, is one critical section under the timer's lock, and its snapshot is published
// on the timer channel (whose one receiver is the timer-event listener) before that lock is let go: a
// send never waits, so snapshots reach the listener in exactly the order the timer changed, and nothing
// can land between the end of one phase and the start of the next. Usage events of an operation are sent
// once its locks are released. The one-second loop (`tick`, driven by `run`) moves time forward with the
// same parts.
//
// Locks, always in this order: `timer`, then `config`, then `posture_elapsed` or `pre_break_warned`.
// `working_hours` and `working_hours_paused` are taken only by the loop under `timer`, or alone by
// `update_working_hours`. No lock is ever held while waiting for another thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/task_runtime.h"
#include "engine/engine_host.h"
#include "engine/timer_state.h"
#include "settings/working_hours.h"

namespace halcyra {

inline constexpr std::size_t kTimerChannelCapacity = 100;

// What a skip gave up, told in the same step as the skip so that the caller records exactly that.
struct SkippedBreak {
  BreakKind kind;
  // The break was running and ends now; otherwise it was the coming one, skipped during work.
  bool was_running;
};

class BreakScheduler {
 public:
  using Receiver = Broadcast<TimerState>::Receiver;

  struct Created {
    std::shared_ptr<BreakScheduler> scheduler;
    Receiver receiver;  // the channel's one receiving end, for the timer-event listener
  };

  // A scheduler in the idle state. `milestones` defaults to the process-wide flags.
  static Created create(BreakConfig config, WorkingHoursConfig working_hours,
                        std::shared_ptr<UsageEvents> events, MilestoneFlags* milestones = nullptr);

  BreakScheduler(const BreakScheduler&) = delete;
  BreakScheduler& operator=(const BreakScheduler&) = delete;

  TimerState get_state() const;
  BreakConfig get_config() const;
  // Returns once the operation that holds the timer's lock (the tick or command that published the
  // snapshot just received, which keeps it until its end) has let it go.
  void wait_for_publisher() const;
  // Seconds to the next posture reminder; none unless reminders are on with a non-zero interval and the
  // timer is in a work phase (paused or not).
  std::optional<std::uint32_t> get_posture_remaining() const;

  // Starts a fresh full work phase, whatever the timer was doing.
  void start_working_internal(PostureCount posture);
  // Starts a full break of the given kind.
  void start_break(BreakKind kind);
  void pause_with_reason(PauseReason reason);
  void resume();
  // Ends a running break, or skips the coming one during work; only logged in other states. Answers the
  // break given up, none when there was nothing to skip; the caller records it in the statistics.
  std::optional<SkippedBreak> skip(SkipSource source);
  // Turns a running break into a work phase of `seconds`.
  std::expected<void, std::string> snooze_current_break(std::uint32_t seconds);
  // Adds `seconds` to a running work phase.
  std::expected<void, std::string> postpone_current_work(std::uint32_t seconds);
  void stop();
  // The idle reset: idle, and the cycle starts from its first break again.
  void full_reset();
  // Leaves a work phase for the daily-limit state; does nothing in any other state.
  void trigger_daily_limit_reached();
  void update_config(BreakConfig config);
  void update_working_hours(WorkingHoursConfig working_hours);
  WorkingHoursConfig get_working_hours() const;

  // One second of the loop at the given local time.
  void tick(const LocalDateTime& now);
  // Ticks once a second on `clock` (the first tick at once, late ticks delivered back to back) until
  // `stop` is requested.
  void run(std::stop_token stop, const Clock& clock);

 private:
  BreakScheduler(BreakConfig config, WorkingHoursConfig working_hours, std::shared_ptr<UsageEvents> events,
                 MilestoneFlags& milestones);

  // Usage events of an operation, gathered under its locks and sent once they are released.
  using PendingEvents = std::vector<std::pair<std::string, nlohmann::json>>;

  // Called with `timer` held, so that a snapshot goes out before any later change of the timer.
  void publish(const TimerState& state) const { m_sender.send(state); }
  void track(std::string_view name) const;  // with no properties
  void track(std::string_view name, nlohmann::json properties) const;
  void send_events(PendingEvents& events) const;
  // The start of a full work phase or break; `timer` is held by the caller and stays held.
  void begin_work_locked(PostureCount posture, PendingEvents& events);
  void begin_break_locked(BreakKind kind, PendingEvents& events);
  // The working-hours step of a tick; `timer` is held by the caller.
  void apply_working_hours(const LocalDateTime& now);
  // The end of the running phase in a tick, and the start of the next one; `timer` is held throughout.
  void finish_phase();

  mutable std::mutex m_timer_mutex;
  TimerState m_timer;
  mutable std::mutex m_config_mutex;
  BreakConfig m_config;
  Broadcast<TimerState> m_sender{kTimerChannelCapacity};
  mutable std::mutex m_posture_mutex;
  std::uint32_t m_posture_elapsed = 0;
  mutable std::mutex m_pre_break_mutex;
  bool m_pre_break_warned = false;
  mutable std::mutex m_working_hours_mutex;
  WorkingHoursConfig m_working_hours;
  std::mutex m_working_hours_paused_mutex;
  bool m_working_hours_paused = false;

  std::shared_ptr<UsageEvents> m_events;
  MilestoneFlags& m_milestones;
};

// Starts the scheduler loop as a long-lived task that holds its own handle of the scheduler.
void start_scheduler_loop(TaskRuntime& tasks, std::shared_ptr<BreakScheduler> scheduler,
                          const Clock& clock = Clock::system());

}  // namespace halcyra
