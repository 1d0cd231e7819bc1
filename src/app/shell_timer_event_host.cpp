// The engine's and the timer-event listener's host in the running program.

#include "app/shell_timer_event_host.h"

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/tray.h"
#include "core/log.h"
#include "presence/meeting_detector.h"
#include "presentation/screens.h"
#include "settings/settings_manager.h"

namespace halcyra {

ShellTimerEventHost::ShellTimerEventHost(Shell& shell, std::shared_ptr<UsageEvents> usage_events,
                                         std::shared_ptr<BreakPresentation> presentation, AppPanels& panels)
    : m_shell(shell),
      m_usage_events(std::move(usage_events)),
      m_presentation(std::move(presentation)),
      m_panels(panels) {}

void ShellTimerEventHost::track_event(std::string_view name, nlohmann::json properties) {
  m_usage_events->track_event(name, std::move(properties));
}

// Kept apart from track_event because ordered_json keeps its keys in insertion order, while plain
// nlohmann::json sorts them; going through the other method would lose the order.
void ShellTimerEventHost::track_ordered_event(std::string_view name, nlohmann::ordered_json properties) {
  m_usage_events->track_ordered_event(name, std::move(properties));
}

std::expected<void, std::string> ShellTimerEventHost::update_tray_status() {
  // Every refresh runs on the main thread, one at a time, so two refreshes can never both insert a line.
  return run_on_main_thread_with_result(m_shell, [&shell = m_shell]() -> std::expected<void, std::string> {
    return halcyra::update_tray_status(shell.state());
  });
}

std::expected<void, std::string> ShellTimerEventHost::emit_event(std::string_view name,
                                                                 const nlohmann::json& payload) {
  // The shell takes JSON as text, so the value is serialized here. emit_event_text is the way for
  // a payload that already is text, which must not be dumped again or it would arrive as a quoted
  // string.
  return m_shell.emit(name, payload.dump());
}

std::expected<void, std::string> ShellTimerEventHost::hide_prebreak_ui() {
  // The pre-break surface is native only: no page window named "prebreak" or "cursor-badge" is ever made.
  m_panels.post([](NativeSurfaces& surfaces) { surfaces.hide_prebreak(); });
  // Success here means that the hide was handed over, not that the surface is gone; post gives no
  // result to pass on.
  return {};
}

void ShellTimerEventHost::post_hide_light_break_panel() {
  // Gives no result. A caller that must know the outcome before it goes on uses
  // hide_light_break_panel_and_wait instead.
  m_panels.post([](NativeSurfaces& surfaces) { surfaces.light_break().hide(); });
}

std::expected<void, std::string> ShellTimerEventHost::hide_light_break_panel_and_wait() {
  return m_panels.hide_light_break_and_wait();
}

std::expected<void, std::string> ShellTimerEventHost::hide_break_overlay_windows() {
  return m_presentation->hide_break_overlay_windows();
}

std::expected<void, std::string> ShellTimerEventHost::show_break_overlay_windows(std::string_view route,
                                                                                 bool is_long_break) {
  return m_presentation->show_break_overlay_windows(route, is_long_break);
}

void ShellTimerEventHost::play_notification_sound(std::string_view sound_id) {
  m_presentation->play_notification_sound(sound_id);
}

bool ShellTimerEventHost::is_in_meeting() {
  auto state = m_shell.state().try_get<AppState>();
  // A missing state or detector reads as not in a meeting. The null checks must stay in front,
  // since && stops at the first false one.
  return state != nullptr && state->meeting_detector != nullptr && state->meeting_detector->is_in_meeting();
}

// Sends the timer's JSON to the pages and refreshes the tray, with a separate result for each, so
// the caller can tell which of the two failed.
TimerUpdateOutcome ShellTimerEventHost::publish_timer_update(std::string payload_json) {
  // One hop for both: the event is delivered at once on the main thread, and the tray refresh follows in
  // the same turn.
  auto done = run_on_main_thread_with_result(
      m_shell,
      [&shell = m_shell,
       payload = std::move(payload_json)]() -> std::expected<TimerUpdateOutcome, std::string> {
        TimerUpdateOutcome outcome;
        outcome.emitted = shell.emit("timer-update", payload);
        // Runs whether or not the emit succeeded. It calls the free function because this is
        // already the main thread; the member of the same name would start a second hop.
        outcome.tray_refreshed = halcyra::update_tray_status(shell.state());
        return outcome;
      });
  if (!done) {
    // When the hop fails there is no outcome to unpack, so both halves carry the hop's error and a
    // caller that looks at one of them still sees it.
    return {std::unexpected(done.error()), std::unexpected(done.error())};
  }
  return std::move(*done);
}

std::expected<void, std::string> ShellTimerEventHost::emit_event_text(std::string_view name,
                                                                      std::string payload_json) {
  return m_shell.emit(name, payload_json);
}

std::expected<void, std::string> ShellTimerEventHost::show_posture_flash() {
  // The list serves as a check and for the logged count; the panels are given the duration alone.
  // If the monitors cannot be listed, no flash is posted.
  auto monitors = get_all_monitors(m_shell);
  if (!monitors) {
    return std::unexpected(monitors.error());
  }
  log::info(log::kLibTarget, "Showing posture flash overlays", {{"monitors", monitors->size()}});
  // The 600 ms stand while there is no application state; once there is one, the stored duration
  // replaces them.
  std::uint32_t duration_ms = 600;
  if (auto state = m_shell.state().try_get<AppState>()) {
    duration_ms = state->settings_manager->lock()->get_settings().posture_flash_duration_ms;
  }
  return m_panels.post_posture_flash(duration_ms);
}

std::expected<void, std::string> ShellTimerEventHost::show_light_break_panel_and_wait(
    LightBreakPosition position, const TimerState& state, const AppSettings& settings) {
  // False asks for the real panel, where ShellPresentationHost passes true for the settings page's
  // preview.
  return m_panels.show_light_break_and_wait(position, state, settings, false);
}

void ShellTimerEventHost::post_update_light_break_panel(const TimerState& state,
                                                        const AppSettings& settings) {
  // The state and settings are captured by value because the closure can run after this call has
  // returned, when the caller's references may no longer be valid.
  m_panels.post(
      [state, settings](NativeSurfaces& surfaces) { surfaces.light_break().update(state, settings); });
}

std::expected<void, std::string> ShellTimerEventHost::post_show_prebreak_toast(const PrebreakToast& toast) {
  // The fields are filled by position, so this list must keep the member order of ToastContent.
  // Swapping two titles or the two flags would still compile and mislabel the toast.
  return m_panels.post_show_toast(ToastContent{toast.remaining_seconds, toast.text, toast.skip_title,
                                               toast.postpone1_title, toast.postpone5_title, toast.can_skip,
                                               toast.can_postpone});
}

void ShellTimerEventHost::post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text,
                                                     CursorRing ring) {
  // The text is moved into the closure, which then owns it for as long as the update waits to run.
  m_panels.post([remaining_seconds, text = std::move(text), ring](NativeSurfaces& surfaces) {
    surfaces.toast().update(remaining_seconds, text, ring);
  });
}

void ShellTimerEventHost::start_cursor_badge() {
  // Like the toast update, this is handed over with no result, so a badge that does not start goes
  // unreported here.
  m_panels.post([](NativeSurfaces& surfaces) { surfaces.badge().start(); });
}

}  // namespace halcyra
