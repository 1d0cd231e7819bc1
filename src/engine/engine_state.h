#pragma once

// The part of the managed application state that the break engine reads and writes: the timer, the
// settings, the statistics store and the application-wide flags of No Interruptions and the daily limit.
// The engine's commands look this view up in the managed state; the application state (app/app_state.h)
// is built on it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/mutexed.h"
#include "statistics/statistics_state.h"

namespace halcyra {

class BreakScheduler;
class SettingsManager;
struct AppSettings;

struct EngineState : StatisticsState {
  // The one break timer and the only writer of the timer state.
  std::shared_ptr<BreakScheduler> scheduler;
  // The owner of settings.json. Take this mutex around each single manager call (the manager's own lock
  // comes second, never first) and never hold it while waiting on another thread.
  std::shared_ptr<Mutexed<SettingsManager>> settings_manager;

  // A copy of the current settings, taken under the settings manager's mutex.
  AppSettings current_settings() const;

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
