#pragma once

// The native surfaces on a fake toolkit, with a recording handle whose services hold a real scheduler.

#include <gtest/gtest.h>

#include <memory>

#include "core/log.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "presentation/native_surfaces.h"
#include "support/panel_fakes.h"

namespace halcyra::testing {

class SurfacesTest : public ::testing::Test {
 protected:
  SurfacesTest() {
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, m_events, &m_milestones);
    m_scheduler = std::move(created.scheduler);
    m_receiver = std::make_unique<BreakScheduler::Receiver>(std::move(created.receiver));
    handle->settings.locale = "en-US";
  }

  // Gives the handle its services: the scheduler in a work period, or in a break.
  void with_services_working() {
    handle->scheduler = m_scheduler;
    m_scheduler->start_working_internal(PostureCount::Reset);
  }
  void with_services_in_break(BreakKind kind) {
    handle->scheduler = m_scheduler;
    m_scheduler->start_break(kind);
  }
  void set_discipline(BreakDiscipline discipline) { handle->settings.break_discipline = discipline; }
  TimerState timer() const { return m_scheduler->get_state(); }
  bool logged(std::string_view message) const { return !logs.find(message).empty(); }
  const RecordingEvents& events() const { return *m_events; }

  log::Capture logs;
  FakePanelToolkit toolkit;
  NativeSurfaces surfaces{toolkit};
  std::shared_ptr<FakePanelHandle> handle = std::make_shared<FakePanelHandle>();

 private:
  std::shared_ptr<RecordingEvents> m_events = std::make_shared<RecordingEvents>();
  MilestoneFlags m_milestones;
  std::shared_ptr<BreakScheduler> m_scheduler;
  std::unique_ptr<BreakScheduler::Receiver> m_receiver;
};

}  // namespace halcyra::testing
