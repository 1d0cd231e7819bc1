#pragma once

// How the break engine, the timer-event listener and the meeting-state listener reach the rest of the
// running program: usage events, page events through the window shell, the tray and the break
// presentation.
//
// The native panels (pre-break toast, cursor badge, light-break panel, posture flash) live on the main
// thread; the host posts their work there. The break windows, their previews, the full-screen notice and
// the sounds are the break presentation's (`BreakPresentation`, which this host owns and serves with the
// settings, the timer and the light-break panel). The tray refresh is carried to the main thread and
// waited for, so refreshes run one at a time; it does nothing while there is no tray. System
// notifications go through the notification extension.

#include <atomic>
#include <memory>

#include "app/onboarding.h"
#include "app/timer_event_host.h"
#include "app/tray.h"
#include "app/usage_events.h"
#include "core/task_runtime.h"
#include "platform/panels.h"
#include "presence/meeting_listener.h"
#include "presentation/break_presentation.h"
#include "presentation/mini_panel.h"
#include "presentation/native_surfaces.h"
#include "shell/shell.h"

namespace halcyra {

class AppHost final : public TimerEventHost,
                      public MeetingNotificationHost,
                      public OnboardingHost,
                      public PresentationHost,
                      public ActionHost {
 public:
  // `shell` and `tasks` must outlive the host's users (the tasks end before the shell goes).
  AppHost(Shell& shell, TaskRuntime& tasks, std::shared_ptr<UsageEvents> usage_events,
          PresentationServices presentation_services = {});
  ~AppHost() override;

  // The break presentation this host hands its windows and sounds to; its commands are registered
  // with it.
  const std::shared_ptr<BreakPresentation>& presentation() const { return m_presentation; }

  // Main thread, once, before the host is used from other threads: the native panels on `toolkit`, whose
  // buttons open the full-screen break in tasks of `tasks`. Without them the panels' operations only log.
  void attach_native_surfaces(std::unique_ptr<platform::PanelToolkit> toolkit, TaskRuntime& tasks);

  // UsageEvents
  void track_event(std::string_view name, nlohmann::json properties) override;
  void track_ordered_event(std::string_view name, nlohmann::ordered_json properties) override;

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
  TimerUpdateOutcome publish_timer_update(std::string payload_json) override;
  std::expected<void, std::string> emit_event_text(std::string_view name, std::string payload_json) override;
  std::expected<void, std::string> show_posture_flash() override;
  std::expected<void, std::string> show_light_break_panel_and_wait(LightBreakPosition position,
                                                                   const TimerState& state,
                                                                   const AppSettings& settings) override;
  void post_update_light_break_panel(const TimerState& state, const AppSettings& settings) override;
  std::expected<void, std::string> post_show_prebreak_toast(const PrebreakToast& toast) override;
  void post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text) override;
  void start_cursor_badge() override;

  // ActionHost
  void show_settings_window(std::optional<std::string_view> route, std::string_view source) override;
  void quit() override;

  // Replaces the registered global shortcuts with those of the settings (main thread); a use acts through
  // this host. The set-up steps and the settings update call it.
  void register_global_shortcuts(const AppSettings& settings);
  Shell& shell() { return m_shell; }
  // The light-break panel as a preview from the settings page (main thread, waited for): its actions are
  // disabled and it has two close buttons.
  std::expected<void, std::string> show_light_break_preview_and_wait(LightBreakPosition position,
                                                                     const TimerState& state,
                                                                     const AppSettings& settings) override;

  // OnboardingHost
  std::expected<void, std::string> retitle_tray_items(std::string_view locale) override;
  std::expected<bool, std::string> destroy_onboarding_window() override;
  // Also what the set-up steps call at start.
  void sync_mini_panel_window(const AppSettings& settings) override;
  // Whether `miniPanelEnabled` decides, from here on; set once at start-up, before the first sync.
  void set_mini_panel_rule(MiniPanelRule rule) { m_mini_panel_rule = rule; }

  // MeetingNotificationHost
  void post_to_main_thread(std::function<void()> task) override;
  std::expected<void, std::string> show_break_notification(std::string_view title,
                                                           std::string_view body) override;

  // PresentationHost (the light-break panel's hide and preview are above)
  std::optional<AppSettings> settings() override;
  std::optional<TimerState> timer_state() override;

 private:
  std::expected<void, std::string> show_light_break(LightBreakPosition position, const TimerState& state,
                                                    const AppSettings& settings, bool preview);
  // Runs `work` with the native panels on the main thread without waiting; a failure to post is dropped.
  void post_to_surfaces(std::function<void(NativeSurfaces&)> work);

  Shell& m_shell;
  std::shared_ptr<UsageEvents> m_usage_events;
  std::shared_ptr<BreakPresentation> m_presentation;
  // Set once at start-up; the surfaces themselves are touched on the main thread only.
  std::unique_ptr<NativeSurfaces> m_surfaces;
  std::shared_ptr<PanelAppHandle> m_panel_handle;
  std::atomic<MiniPanelRule> m_mini_panel_rule{MiniPanelRule::FollowSetting};
};

}  // namespace halcyra
