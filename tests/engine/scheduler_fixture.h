#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/log.h"
#include "engine/break_scheduler.h"
#include "engine_fakes.h"

namespace halcyra::testing {

// A scheduler with recording usage events, milestone flags of its own and the channel's receiver.
class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() { make(BreakConfig{}); }

  void make(BreakConfig config, WorkingHoursConfig hours = WorkingHoursConfig{}) {
    auto created = BreakScheduler::create(config, std::move(hours), events, &milestones);
    scheduler = std::move(created.scheduler);
    receiver = std::move(created.receiver);
  }

  // Everything published since the last call.
  std::vector<TimerState> published() {
    collect();
    return std::exchange(m_seen, {});
  }

  // Ticks `count` times at 10:00 on a Monday, reading the channel after each tick so that long runs do
  // not overflow it.
  void tick(int count = 1, LocalDateTime now = local_time(10, 0)) {
    for (int i = 0; i < count; ++i) {
      scheduler->tick(now);
      collect();
    }
  }

  // Ticks until the stored state changes and answers how many ticks that took.
  int ticks_until_next_phase() {
    BreakState from = state().state;
    int ticks = 0;
    while (state().state == from && ticks < 100'000) {
      tick();
      ++ticks;
    }
    return ticks;
  }

  // Clears what was published and tracked so far, so that a test sees only what follows.
  void forget() {
    published();
    events->clear();
  }

  TimerState state() const { return scheduler->get_state(); }

  log::Capture logs;
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  MilestoneFlags milestones;
  std::shared_ptr<BreakScheduler> scheduler;
  BreakScheduler::Receiver receiver;

 private:
  void collect() {
    for (auto& state : drain(receiver)) {
      m_seen.push_back(state);
    }
  }
  std::vector<TimerState> m_seen;
};

}  // namespace halcyra::testing
