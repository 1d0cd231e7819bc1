#pragma once

// What the break presentation reads and drives in the running program: the settings and the timer's
// state from the application state, and the light-break panel among the native panels.

#include "app/app_panels.h"
#include "presentation/break_presentation.h"
#include "shell/shell.h"

namespace halcyra {

class ShellPresentationHost final : public PresentationHost {
 public:
  // `shell` and `panels` must outlive the host.
  ShellPresentationHost(Shell& shell, AppPanels& panels) : m_shell(shell), m_panels(panels) {}

  std::optional<AppSettings> settings() override;
  std::optional<TimerState> timer_state() override;
  // The light-break panel as a preview from the settings page (main thread, waited for): its actions are
  // disabled and it has two close buttons.
  std::expected<void, std::string> show_light_break_preview_and_wait(LightBreakPosition position,
                                                                     const TimerState& state,
                                                                     const AppSettings& settings) override;
  std::expected<void, std::string> hide_light_break_panel_and_wait() override;

 private:
  Shell& m_shell;
  AppPanels& m_panels;
};

}  // namespace halcyra
