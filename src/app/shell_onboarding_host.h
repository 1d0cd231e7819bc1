#pragma once

// What the onboarding commands reach in the running program: page events and the tray refresh through
// the engine's host, the tray's items, the "onboarding" window and the mini panel window, which it keeps
// in line with the desktop's tray host.

#include <atomic>

#include "app/mini_panel_rule.h"
#include "app/onboarding.h"
#include "engine/engine_host.h"
#include "presentation/break_presentation.h"
#include "presentation/mini_panel.h"
#include "shell/shell.h"

namespace halcyra {

class ShellOnboardingHost final : public OnboardingHost {
 public:
  // `shell`, `engine` and `presentation` (which reads the timer's state) must outlive the host.
  ShellOnboardingHost(Shell& shell, EngineHost& engine, PresentationHost& presentation)
      : m_shell(shell), m_engine(engine), m_presentation(presentation) {}

  std::expected<void, std::string> emit_event(std::string_view name, const nlohmann::json& payload) override;
  std::expected<void, std::string> update_tray_status() override;
  std::expected<void, std::string> retitle_tray_items(std::string_view locale) override;
  std::expected<bool, std::string> destroy_onboarding_window() override;
  // Also what the set-up steps and the settings update call. Where the panel stands in for the tray, a
  // secondary click on it opens the tray's menu.
  void sync_mini_panel_window(const AppSettings& settings) override;

  // Where this desktop stands; set once at start-up, before the first sync.
  void set_mini_panel_desktop(MiniPanelDesktop desktop);
  MiniPanelDesktop mini_panel_desktop() const;
  // The tray host came or went (main thread): the pages hear of the rule, and once onboarding is done the
  // panel follows it at once.
  void tray_host_changed(bool present);

 private:
  Shell& m_shell;
  EngineHost& m_engine;
  PresentationHost& m_presentation;
  // GNOME is known at start; the tray host changes on the main thread while tasks may sync the panel.
  std::atomic<bool> m_gnome{false};
  std::atomic<bool> m_tray_host{true};
};

}  // namespace halcyra
