#pragma once

// The managed application state: the one record through which command bodies, tray and shortcut actions,
// native panel buttons and background tasks reach the timer, the settings, the statistics, the presence
// detectors and the application-wide flags. The set-up steps build it once and place it in the managed
// state; it lives until the process ends and nothing in it is saved.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/mutexed.h"

namespace halcyra {

class BreakScheduler;
class SettingsManager;
class StatisticsManager;
class IdleMonitor;
class MeetingDetector;

struct AppState {
  // The one break timer and the only writer of the timer state.
  std::shared_ptr<BreakScheduler> scheduler;
  // The owner of settings.json. Take this mutex around each single manager call (the manager's own lock
  // comes second, never first) and never hold it while waiting on another thread.
  std::shared_ptr<Mutexed<SettingsManager>> settings_manager;
  // The owner of statistics.json.
  std::shared_ptr<StatisticsManager> statistics;
  // Idle detection; null when the display offers no idle time.
  std::shared_ptr<IdleMonitor> idle_monitor;
  std::shared_ptr<MeetingDetector> meeting_detector;

  // No Interruptions mode and when it was last switched on.
  std::shared_ptr<std::atomic<bool>> no_interruptions = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Mutexed<std::optional<MonoTime>>> no_interruptions_since =
      std::make_shared<Mutexed<std::optional<MonoTime>>>();

  // The daily work limit was triggered on the local date ("%Y-%m-%d") held in `daily_limit_notified_date`.
  std::shared_ptr<std::atomic<bool>> daily_limit_notified = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Mutexed<std::optional<std::string>>> daily_limit_notified_date =
      std::make_shared<Mutexed<std::optional<std::string>>>();
  // The limit was reached while a meeting or No Interruptions held the clock-out screen back.
  std::shared_ptr<std::atomic<bool>> daily_limit_deferred = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace halcyra
