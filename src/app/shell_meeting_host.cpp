// The meeting-state listener's host in the running program.

#include "app/shell_meeting_host.h"

#include "core/log.h"

namespace halcyra {

void ShellMeetingNotificationHost::post_to_main_thread(std::function<void()> task) {
  // A refused post ends in this debug log line: nothing tries again, and since the method returns
  // nothing, the caller cannot tell that its task did not run.
  if (auto posted = m_shell.post(std::move(task)); !posted) {
    log::debug(log::kLibTarget, "Dropped work for the main thread", {{"error", posted.error()}});
  }
}

std::expected<void, std::string> ShellMeetingNotificationHost::show_break_notification(
    std::string_view title, std::string_view body) {
  return m_presentation->show_break_notification(title, body);
}

}  // namespace halcyra
