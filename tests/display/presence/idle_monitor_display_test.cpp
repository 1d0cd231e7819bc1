#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/desktop_services.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "engine/break_scheduler.h"
#include "presence/idle_monitor.h"
#include "support/child_process.h"

namespace halcyra {
namespace {

class NoUsageEvents final : public UsageEvents {
 public:
  void track_event(std::string_view, nlohmann::json) override {}
};

// The monitor on this display's real idle time: it comes up, and right after pointer input it finds the
// user present and leaves the running work phase alone.
TEST(IdleMonitorDisplayTest, FindsTheUserPresentRightAfterInput) {
  log::Capture logs;
  MilestoneFlags milestones;
  auto scheduler = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{},
                                          std::make_shared<NoUsageEvents>(), &milestones)
                       .scheduler;
  TaskRuntime tasks(1);
  auto monitor =
      IdleMonitor::try_new(scheduler, IdleConfig{}, tasks, Clock::system(), create_system_idle_detector);
  ASSERT_TRUE(monitor) << monitor.error();
  EXPECT_EQ(logs.find("Idle monitor task started").size(), 1u);

  scheduler->start_working_internal(PostureCount::Reset);
  auto tool = ChildProcess::spawn({"xdotool", "mousemove", "120", "80"});
  ASSERT_TRUE(tool) << tool.error();
  ASSERT_EQ(tool->wait(), 0);
  auto polled = (*monitor)->poll_once();
  ASSERT_TRUE(polled) << polled.error();
  EXPECT_TRUE((*monitor)->is_active_for_stats());
  EXPECT_FALSE(scheduler->get_state().is_paused);
  EXPECT_TRUE(logs.find("Idle monitor poll failed").empty());
  tasks.shutdown();
}

}  // namespace
}  // namespace halcyra
