// The tray's and the shortcuts' action host in the running program.

#include "app/shell_action_host.h"

#include "app/orderly_quit.h"
#include "app/settings_window.h"

namespace halcyra {

void ShellActionHost::show_settings_window(std::optional<std::string_view> route, std::string_view source) {
  show_settings_window_internal(m_shell, m_usage_events, route, source);
}

void ShellActionHost::quit() {
  quit_application(m_shell, *m_usage_events, ExitSource::TrayQuit);
}

}  // namespace halcyra
