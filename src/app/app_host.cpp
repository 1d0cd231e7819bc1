#include "app/app_host.h"

#include "app/app_state.h"
#include "core/log.h"
#include "presence/meeting_detector.h"
#include "shell/extensions/notifications.h"

namespace halcyra {
namespace {

constexpr std::string_view kLog = "halcyra_lib";

// The break presentation comes with its own work; until then its operations only say so.
void presentation_missing(std::string_view operation) {
  log::debug(kLog, "Break presentation is not part of this build yet", {{"operation", operation}});
}

}  // namespace

AppHost::AppHost(Shell& shell, std::shared_ptr<UsageEvents> usage_events)
    : m_shell(shell), m_usage_events(std::move(usage_events)) {}

void AppHost::track_event(std::string_view name, nlohmann::json properties) {
  m_usage_events->track_event(name, std::move(properties));
}

std::expected<void, std::string> AppHost::update_tray_status() {
  // There is no tray in this build, and a refresh without a tray does nothing.
  return {};
}

std::expected<void, std::string> AppHost::emit_event(std::string_view name, const nlohmann::json& payload) {
  return m_shell.emit(name, payload.dump());
}

std::expected<void, std::string> AppHost::emit_event_text(std::string_view name, std::string payload_json) {
  return m_shell.emit(name, payload_json);
}

std::expected<void, std::string> AppHost::hide_prebreak_ui() {
  presentation_missing("hide_prebreak_ui");
  return {};
}

void AppHost::post_hide_light_break_panel() {
  presentation_missing("hide_light_break_panel");
}

std::expected<void, std::string> AppHost::hide_light_break_panel_and_wait() {
  return run_on_main_thread_with_result(m_shell, []() -> std::expected<void, std::string> {
    presentation_missing("hide_light_break_panel");
    return {};
  });
}

std::expected<void, std::string> AppHost::hide_break_overlay_windows() {
  presentation_missing("hide_break_overlay_windows");
  return {};
}

std::expected<void, std::string> AppHost::show_break_overlay_windows(std::string_view route, bool) {
  log::debug(kLog, "Break presentation is not part of this build yet",
             {{"operation", "show_break_overlay_windows"}, {"route", route}});
  return {};
}

void AppHost::play_notification_sound(std::string_view sound_id) {
  log::debug(kLog, "Break presentation is not part of this build yet",
             {{"operation", "play_notification_sound"}, {"sound_id", sound_id}});
}

bool AppHost::is_in_meeting() {
  auto state = m_shell.state().try_get<AppState>();
  return state != nullptr && state->meeting_detector != nullptr && state->meeting_detector->is_in_meeting();
}

std::expected<void, std::string> AppHost::show_posture_flash() {
  presentation_missing("show_posture_flash");
  return {};
}

std::expected<void, std::string> AppHost::show_light_break_panel_and_wait(LightBreakPosition,
                                                                          const TimerState&,
                                                                          const AppSettings&) {
  return run_on_main_thread_with_result(m_shell, []() -> std::expected<void, std::string> {
    presentation_missing("show_light_break_panel");
    return {};
  });
}

void AppHost::post_update_light_break_panel(const TimerState&, const AppSettings&) {
  presentation_missing("update_light_break_panel");
}

std::expected<void, std::string> AppHost::post_show_prebreak_toast(const PrebreakToast&) {
  presentation_missing("show_prebreak_toast");
  return {};
}

void AppHost::post_update_prebreak_toast(std::uint32_t, std::string) {
  presentation_missing("update_prebreak_toast");
}

void AppHost::start_cursor_badge() {
  presentation_missing("start_cursor_badge");
}

void AppHost::post_to_main_thread(std::function<void()> task) {
  if (auto posted = m_shell.post(std::move(task)); !posted) {
    log::debug(kLog, "Dropped work for the main thread", {{"error", posted.error()}});
  }
}

std::expected<void, std::string> AppHost::show_break_notification(std::string_view title,
                                                                  std::string_view body) {
  if (auto shown = show_notification(m_shell, title, body); !shown) {
    return std::unexpected("Failed to show notification: " + shown.error());
  }
  log::debug(kLog, fmt::format("Sent notification: {} - {}", title, body));
  return {};
}

}  // namespace halcyra
