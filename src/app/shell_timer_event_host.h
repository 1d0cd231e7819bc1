#pragma once

// How the break engine and the timer-event listener reach the rest of the running program: usage events,
// page events through the window shell, the tray, the break presentation and the native panels.
//
// The tray refresh is carried to the main thread and waited for, so refreshes run one at a time; it does
// nothing while there is no tray.

#include <memory>

#include "app/app_panels.h"
#include "app/timer_event_host.h"
#include "presentation/break_presentation.h"
#include "shell/shell.h"

namespace halcyra {

class ShellTimerEventHost final : public TimerEventHost {
 public:
  // `shell` and `panels` must outlive the host.
  ShellTimerEventHost(Shell& shell, std::shared_ptr<UsageEvents> usage_events,
                      std::shared_ptr<BreakPresentation> presentation, AppPanels& panels);

  // UsageEvents
  void track_event(std::string_view name, nlohmann::json properties) override;
  void track_ordered_event(std::string_view name, nlohmann::ordered_json properties) override;

  // EngineHost
  std::expected<void, std::string> update_tray_status() override;
  std::expected<void, std::string> emit_event(std::string_view name, const nlohmann::json& payload) override;
  std::expected<void, std::string> hide_prebreak_ui() override;
  void post_hide_light_break_panel() override;
  std::expected<void, std::string> hide_light_break_panel_and_wait() override;
  std::expected<void, std::string> hide_break_overlay_windows() override;
  std::expected<void, std::string> show_break_overlay_windows(std::string_view route,
                                                              bool is_long_break) override;
  void play_notification_sound(std::string_view sound_id) override;
  bool is_in_meeting() override;

  // TimerEventHost
  TimerUpdateOutcome publish_timer_update(std::string payload_json) override;
  std::expected<void, std::string> emit_event_text(std::string_view name, std::string payload_json) override;
  std::expected<void, std::string> show_posture_flash() override;
  std::expected<void, std::string> show_light_break_panel_and_wait(LightBreakPosition position,
                                                                   const TimerState& state,
                                                                   const AppSettings& settings) override;
  void post_update_light_break_panel(const TimerState& state, const AppSettings& settings) override;
  std::expected<void, std::string> post_show_prebreak_toast(const PrebreakToast& toast) override;
  void post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text,
                                  CursorRing ring) override;
  void start_cursor_badge() override;

 private:
  Shell& m_shell;
  std::shared_ptr<UsageEvents> m_usage_events;
  std::shared_ptr<BreakPresentation> m_presentation;
  AppPanels& m_panels;
};

}  // namespace halcyra
