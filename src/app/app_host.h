#pragma once

// How the break engine, the timer-event listener and the meeting-state listener reach the rest of the
// running program: usage events, page events through the window shell, the tray and the break
// presentation.
//
// The break windows, their previews, the full-screen notice and the sounds are the break presentation's
// (`BreakPresentation`, which this host owns and serves with the settings and the timer). Not part of this
// build yet: the tray (a refresh does nothing while there is none) and the native surfaces (panels,
// toast, cursor badge, posture flash), whose operations log at debug level that they are missing and
// report success; where such an operation waits for the main thread, the hop to it is real. System
// notifications go through the notification extension.

#include <memory>

#include "app/onboarding.h"
#include "app/timer_event_host.h"
#include "app/usage_events.h"
#include "presence/meeting_listener.h"
#include "presentation/break_presentation.h"
#include "shell/shell.h"

namespace halcyra {

class AppHost final : public TimerEventHost,
                      public MeetingNotificationHost,
                      public OnboardingHost,
                      public PresentationHost {
 public:
  // `shell` and `tasks` must outlive the host's users (the tasks end before the shell goes).
  AppHost(Shell& shell, TaskRuntime& tasks, std::shared_ptr<UsageEvents> usage_events,
          PresentationServices presentation_services = {});

  // The break presentation this host hands its windows and sounds to; its commands are registered
  // with it.
  const std::shared_ptr<BreakPresentation>& presentation() const { return m_presentation; }

  // UsageEvents
  void track_event(std::string_view name, nlohmann::json properties) override;

  // EngineHost (the tray refresh and page events also serve the onboarding)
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
  std::expected<void, std::string> emit_event_text(std::string_view name, std::string payload_json) override;
  std::expected<void, std::string> show_posture_flash() override;
  std::expected<void, std::string> show_light_break_panel_and_wait(LightBreakPosition position,
                                                                   const TimerState& state,
                                                                   const AppSettings& settings) override;
  void post_update_light_break_panel(const TimerState& state, const AppSettings& settings) override;
  std::expected<void, std::string> post_show_prebreak_toast(const PrebreakToast& toast) override;
  void post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text) override;
  void start_cursor_badge() override;

  // OnboardingHost
  std::expected<bool, std::string> destroy_onboarding_window() override;
  // Also what the set-up steps call at start.
  void sync_mini_panel_window(const AppSettings& settings) override;

  // MeetingNotificationHost
  void post_to_main_thread(std::function<void()> task) override;
  std::expected<void, std::string> show_break_notification(std::string_view title,
                                                           std::string_view body) override;

  // PresentationHost (hide_light_break_panel_and_wait is the EngineHost's above)
  std::optional<AppSettings> settings() override;
  std::optional<TimerState> timer_state() override;
  std::expected<void, std::string> show_light_break_preview(LightBreakPosition position, const TimerState& state,
                                                            const AppSettings& settings) override;

 private:
  Shell& m_shell;
  std::shared_ptr<UsageEvents> m_usage_events;
  std::shared_ptr<BreakPresentation> m_presentation;
};

}  // namespace halcyra
