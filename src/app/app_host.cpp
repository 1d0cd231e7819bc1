// The program's hosts built together, and the global shortcuts that act through them.

#include "app/app_host.h"

#include "app/shortcuts.h"

namespace halcyra {

// Members are built in the order the class declares them, and each takes references to earlier
// ones, so reordering the declarations could hand out a part not yet built. `usage_events` is
// copied for the timer events and moved only into the last member; a later use would find it
// empty.
AppHost::AppHost(Shell& shell, TaskRuntime& tasks, std::shared_ptr<UsageEvents> usage_events,
                 PresentationServices presentation_services)
    : m_shell(shell),
      m_panels(shell),
      m_presentation_host(shell, m_panels),
      m_presentation(std::make_shared<BreakPresentation>(shell, tasks, m_presentation_host,
                                                         std::move(presentation_services))),
      m_timer_events(shell, usage_events, m_presentation, m_panels),
      m_meeting_notifications(shell, m_presentation),
      m_onboarding(shell, m_timer_events, m_presentation_host),
      m_actions(shell, std::move(usage_events)) {}

AppHost::~AppHost() = default;

void AppHost::attach_native_surfaces(std::unique_ptr<platform::PanelToolkit> toolkit, TaskRuntime& tasks) {
  m_panels.attach(std::move(toolkit), tasks, *m_presentation);
}

void AppHost::register_global_shortcuts(const AppSettings& settings) {
  auto shortcuts = m_shell.state().try_get<GlobalShortcuts>();
  if (shortcuts == nullptr) {
    return;
  }
  // The last uses are kept for the whole run, whichever registration made the shortcut.
  static ShortcutDebounce debounce;
  // The qualification is needed: the bare name would find this member function instead of the free
  // one. The callback keeps `this`, so the host must outlive the registration.
  halcyra::register_global_shortcuts(
      *shortcuts, settings, [this](std::string_view action, platform::KeyState state) {
        handle_shortcut(
            ShortcutContext{m_shell.state(), m_timer_events, m_actions, Clock::system(), debounce}, action,
            state);
      });
}

}  // namespace halcyra
