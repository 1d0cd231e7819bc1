#pragma once

// The running program's hosts, built together and living as long as one another: each serves one
// interface through which a part of the program reaches the rest of it.
//
// - the engine and the timer-event listener: ShellTimerEventHost;
// - the break presentation: ShellPresentationHost (the presentation itself is owned here too);
// - the meeting-state listener: ShellMeetingNotificationHost;
// - the onboarding commands: ShellOnboardingHost;
// - the tray's and the shortcuts' actions: ShellActionHost.
//
// The native panels (pre-break toast, cursor badge, light-break panel, posture flash) are shared by the
// timer-event and the presentation hosts (AppPanels). A part handed out as a shared pointer should share
// ownership of the whole, so that the references between the parts stay good (`share`).

#include <memory>

#include "app/app_panels.h"
#include "app/shell_action_host.h"
#include "app/shell_meeting_host.h"
#include "app/shell_onboarding_host.h"
#include "app/shell_presentation_host.h"
#include "app/shell_timer_event_host.h"
#include "core/task_runtime.h"
#include "presentation/break_presentation.h"
#include "shell/shell.h"

namespace halcyra {

class AppHost final {
 public:
  // `shell` and `tasks` must outlive the host's users (the tasks end before the shell goes).
  AppHost(Shell& shell, TaskRuntime& tasks, std::shared_ptr<UsageEvents> usage_events,
          PresentationServices presentation_services = {});
  ~AppHost();
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  // Main thread, once, before the hosts are used from other threads: the native panels on `toolkit`,
  // whose buttons open the full-screen break in tasks of `tasks`. Without them the panels' operations
  // only log.
  void attach_native_surfaces(std::unique_ptr<platform::PanelToolkit> toolkit, TaskRuntime& tasks);

  // The break presentation; its commands are registered with it.
  const std::shared_ptr<BreakPresentation>& presentation() const { return m_presentation; }
  ShellTimerEventHost& timer_events() { return m_timer_events; }
  ShellPresentationHost& presentation_host() { return m_presentation_host; }
  ShellMeetingNotificationHost& meeting_notifications() { return m_meeting_notifications; }
  ShellOnboardingHost& onboarding() { return m_onboarding; }
  ShellActionHost& actions() { return m_actions; }
  Shell& shell() { return m_shell; }

  // Replaces the registered global shortcuts with those of the settings (main thread); a use acts through
  // the timer-event and action hosts. The set-up steps and the settings update call it.
  void register_global_shortcuts(const AppSettings& settings);

 private:
  Shell& m_shell;
  AppPanels m_panels;
  ShellPresentationHost m_presentation_host;
  std::shared_ptr<BreakPresentation> m_presentation;
  ShellTimerEventHost m_timer_events;
  ShellMeetingNotificationHost m_meeting_notifications;
  ShellOnboardingHost m_onboarding;
  ShellActionHost m_actions;
};

// One part of a shared host, sharing the ownership of the whole.
template <typename Part>
std::shared_ptr<Part> share(const std::shared_ptr<AppHost>& host, Part& part) {
  return std::shared_ptr<Part>(host, &part);
}

}  // namespace halcyra
