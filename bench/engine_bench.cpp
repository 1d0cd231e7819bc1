// Cost of one second of the break scheduler's loop: the working-hours test, the posture count, the
// pre-break test, the countdown and the publish of the new snapshot (into a channel whose receiver keeps
// up, as the timer-event listener does).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "engine/break_scheduler.h"

namespace halcyra {
namespace {

class DiscardedEvents : public UsageEvents {
 public:
  void track_event(std::string_view, nlohmann::json) override {}
};

LocalDateTime monday_at_ten() {
  using namespace std::chrono;
  LocalDateTime now;
  now.date = year{2026} / 3 / 2;
  now.weekday = weekday{sys_days{now.date}};
  now.hour = 10;
  return now;
}

void run_ticks(benchmark::State& bench, WorkingHoursConfig hours) {
  // The phase changes every 1500 ticks log a line each; the console would drown the results.
  log::set_console_enabled(false);
  auto created = BreakScheduler::create(BreakConfig{}, std::move(hours), std::make_shared<DiscardedEvents>());
  created.scheduler->start_working_internal(PostureCount::Reset);
  const LocalDateTime now = monday_at_ten();
  for (auto _ : bench) {
    created.scheduler->tick(now);
    while (created.receiver.try_recv().has_value()) {
    }
  }
}

void BM_TickWorkingHoursOff(benchmark::State& bench) {
  run_ticks(bench, default_working_hours());
}

void BM_TickSimpleWorkingHours(benchmark::State& bench) {
  WorkingHoursConfig hours = default_working_hours();
  hours.enabled = true;
  run_ticks(bench, hours);
}

void BM_TickAdvancedWorkingHours(benchmark::State& bench) {
  WorkingHoursConfig hours = default_working_hours();
  hours.enabled = true;
  hours.mode = WorkingHoursMode::Advanced;
  run_ticks(bench, hours);
}

BENCHMARK(BM_TickWorkingHoursOff);
BENCHMARK(BM_TickSimpleWorkingHours);
BENCHMARK(BM_TickAdvancedWorkingHours);

}  // namespace
}  // namespace halcyra
