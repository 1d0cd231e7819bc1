#pragma once

// The application state as the engine's commands see it: real settings and statistics over a fresh data
// folder, a scheduler with its channel's receiver, a fake clock, a recording host and the command
// registry with the engine's commands.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "core/commands.h"
#include "core/log.h"
#include "core/managed_state.h"
#include "core/task_runtime.h"
#include "engine/break_commands.h"
#include "engine/break_scheduler.h"
#include "engine/engine_state.h"
#include "engine_fakes.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"
#include "support/temp_dir.h"

namespace halcyra::testing {

// `State` is the engine's view of the application state, or a state built on it (the program's tests use
// theirs); it is placed in the managed state as itself and as the engine's view.
template <typename State = EngineState>
class EngineAppFixture : public ::testing::Test {
 protected:
  EngineAppFixture() {
    auto settings = SettingsManager::create(dir.path());
    if (!settings) {
      throw std::runtime_error(settings.error());
    }
    app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings));
    auto statistics = StatisticsManager::create(dir.path(), clock);
    if (!statistics) {
      throw std::runtime_error(statistics.error());
    }
    app->statistics = *statistics;
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, host, &milestones);
    app->scheduler = created.scheduler;
    receiver = std::move(created.receiver);
    managed.manage(app);
    if constexpr (!std::is_same_v<State, EngineState>) {
      managed.manage(std::static_pointer_cast<EngineState>(app));
    }
    register_engine_commands(registry, host, clock);
  }

  ~EngineAppFixture() override { tasks.shutdown(); }

  // Applies an edit to the stored settings through the manager's own checks.
  void edit_settings(const std::function<void(AppSettings&)>& edit) {
    auto manager = app->settings_manager->lock();
    AppSettings settings = manager->get_settings();
    edit(settings);
    auto updated = manager->update_settings(settings);
    ASSERT_TRUE(updated) << updated.error();
  }

  TimerState timer_state() const { return app->scheduler->get_state(); }

  std::vector<BreakRecord> recorded_breaks() const {
    return app->statistics->get_statistics().breaks.history;
  }

  // Forgets what the host saw and what was published so far.
  void forget() {
    host->clear();
    drain(receiver);
  }

  log::Capture logs;
  TempDir dir;
  FakeClock clock;  // Monday 2026-03-02 09:00 UTC, local time equal to UTC
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<State> app = std::make_shared<State>();
  MilestoneFlags milestones;
  BreakScheduler::Receiver receiver;
  ManagedState managed;
  TaskRuntime tasks{2};
  CommandRegistry registry{managed, tasks};
};

using EngineAppTest = EngineAppFixture<>;

}  // namespace halcyra::testing
