#pragma once

// How the meeting-state listener reaches the desktop in the running program: the main thread through the
// window shell, and system notifications through the break presentation.

#include <memory>

#include "presence/meeting_listener.h"
#include "presentation/break_presentation.h"
#include "shell/shell.h"

namespace halcyra {

class ShellMeetingNotificationHost final : public MeetingNotificationHost {
 public:
  // `shell` must outlive the host.
  ShellMeetingNotificationHost(Shell& shell, std::shared_ptr<BreakPresentation> presentation)
      : m_shell(shell), m_presentation(std::move(presentation)) {}

  void post_to_main_thread(std::function<void()> task) override;
  std::expected<void, std::string> show_break_notification(std::string_view title,
                                                           std::string_view body) override;

 private:
  Shell& m_shell;
  std::shared_ptr<BreakPresentation> m_presentation;
};

}  // namespace halcyra
