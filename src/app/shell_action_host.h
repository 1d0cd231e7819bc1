#pragma once

// What the tray's and the shortcuts' actions reach in the running program: the settings window and the
// orderly quit, both through the window shell.

#include <memory>

#include "app/tray.h"
#include "shell/shell.h"

namespace halcyra {

class ShellActionHost final : public ActionHost {
 public:
  // `shell` must outlive the host.
  ShellActionHost(Shell& shell, std::shared_ptr<UsageEvents> usage_events)
      : m_shell(shell), m_usage_events(std::move(usage_events)) {}

  void show_settings_window(std::optional<std::string_view> route, std::string_view source) override;
  void quit() override;

 private:
  Shell& m_shell;
  std::shared_ptr<UsageEvents> m_usage_events;
};

}  // namespace halcyra
