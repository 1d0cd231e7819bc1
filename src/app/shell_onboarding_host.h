#pragma once

// What the onboarding commands reach in the running program: page events and the tray refresh through
// the engine's host, the tray's items, the "onboarding" window and the mini panel window.

#include <atomic>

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
  // Also what the set-up steps and the settings update call.
  void sync_mini_panel_window(const AppSettings& settings) override;
  // Whether `miniPanelEnabled` decides, from here on; set once at start-up, before the first sync.
  void set_mini_panel_rule(MiniPanelRule rule) { m_mini_panel_rule = rule; }

 private:
  Shell& m_shell;
  EngineHost& m_engine;
  PresentationHost& m_presentation;
  std::atomic<MiniPanelRule> m_mini_panel_rule{MiniPanelRule::FollowSetting};
};

}  // namespace halcyra
