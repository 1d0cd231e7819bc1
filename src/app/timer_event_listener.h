#pragma once

// The timer-event listener: the one receiver of the scheduler's timer channel. Each snapshot becomes what
// the user notices: work sessions and completed breaks in the statistics, sounds, the break windows or the
// light-break panel, the pre-break toast with its countdown and the cursor badge, the posture flash, the
// page events "timer-update" and "pre-break-warning", the count of worked seconds, the daily-limit check
// and a tray refresh. While the user is in a meeting or has switched on No Interruptions mode, break
// surfaces and the pre-break warning are held back (a meeting also holds back the posture flash).
//
// Snapshots are handled strictly one at a time in arrival order. The managed application state is looked
// up afresh for every snapshot; the set-up steps place it before the listener starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "app/timer_event_host.h"
#include "core/clock.h"
#include "core/managed_state.h"
#include "core/task_runtime.h"
#include "engine/break_scheduler.h"
#include "presentation/break_routes.h"

namespace halcyra {

class StatisticsManager;
struct AppState;

// The break windows' route for a theme: "overlay?theme=<theme>", with "random" replaced by "forest",
// "ocean", "mountains" or "desert" by the low two bits of `random()`, and the theme percent-encoded.
std::string break_overlay_route(std::string_view theme, const RandomSource& random);

class TimerEventListener {
 public:
  TimerEventListener(const ManagedState& managed, std::shared_ptr<StatisticsManager> statistics,
                     std::shared_ptr<TimerEventHost> host, const Clock& clock, RandomSource random = {});

  // Everything one snapshot leads to.
  void handle(const TimerState& snapshot);

  // Handles every snapshot received until the channel closes or `stop` is requested. Falling behind the
  // channel loses the oldest snapshots; that is logged and the listener goes on with the ones still held.
  void run(BreakScheduler::Receiver& receiver, std::stop_token stop);

 private:
  std::shared_ptr<AppState> app_state() const;
  void record_statistics(const TimerState& snapshot, AppState* state);
  void on_working();
  void on_break(const TimerState& snapshot, AppState* state, bool in_meeting, bool no_interruptions);
  void on_posture_reminder(AppState* state, bool in_meeting);
  void on_pre_break_warning(const TimerState& snapshot, AppState& state, bool in_meeting,
                            bool no_interruptions);
  void count_worked_second(const TimerState& snapshot, AppState* state);
  void refresh_light_break_panel(const TimerState& snapshot, AppState* state);
  void run_pre_break_countdown(const TimerState& snapshot, AppState* state);
  void forget_pre_break_warning();
  void play(AppState* state, std::string AppSettings::*sound);

  const ManagedState& m_managed;
  std::shared_ptr<StatisticsManager> m_statistics;
  std::shared_ptr<TimerEventHost> m_host;
  const Clock& m_clock;
  RandomSource m_random;

  std::optional<TimerState> m_previous;
  std::optional<MonoTime> m_pre_break_deadline;
  std::optional<BreakKind> m_announced_kind;
  // Set by a shown warning: the next state, which the warning's own tick publishes, leaves the cursor
  // badge's ring spinning.
  bool m_ring_waits_for_next_tick = false;
};

// Starts the listener as a long-lived task of `tasks` that owns the channel's receiver. `managed` and
// `clock` must outlive the task.
void start_timer_event_listener(TaskRuntime& tasks, BreakScheduler::Receiver receiver,
                                const ManagedState& managed, std::shared_ptr<StatisticsManager> statistics,
                                std::shared_ptr<TimerEventHost> host, const Clock& clock = Clock::system());

}  // namespace halcyra
