#pragma once

// Stand-ins for what the program's own code calls in the rest of the program: a timer-event host that
// writes every call into one journal, with results the test can set.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/timer_event_host.h"
#include "core/json/json.h"

namespace halcyra::app_fakes {

struct TrackedUsageEvent {
  std::string name;
  nlohmann::json properties;
};

class RecordingTimerHost : public TimerEventHost {
 public:
  void track_event(std::string_view name, nlohmann::json properties) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back({std::string(name), std::move(properties)});
  }
  std::expected<void, std::string> update_tray_status() override {
    note("update_tray_status");
    return tray_result;
  }
  TimerUpdateOutcome publish_timer_update(std::string payload_json) override {
    note("timer-update and tray " + payload_json);
    return {emit_result, tray_result};
  }
  std::expected<void, std::string> emit_event(std::string_view name, const nlohmann::json& payload) override {
    note("emit " + std::string(name) + " " + payload.dump());
    return emit_result;
  }
  std::expected<void, std::string> emit_event_text(std::string_view name, std::string payload_json) override {
    note("emit " + std::string(name) + " " + payload_json);
    return emit_result;
  }
  std::expected<void, std::string> hide_prebreak_ui() override {
    note("hide_prebreak_ui");
    return {};
  }
  void post_hide_light_break_panel() override { note("post_hide_light_break_panel"); }
  std::expected<void, std::string> hide_light_break_panel_and_wait() override {
    note("hide_light_break_panel");
    return hide_panel_result;
  }
  std::expected<void, std::string> hide_break_overlay_windows() override {
    note("hide_break_overlay_windows");
    return {};
  }
  std::expected<void, std::string> show_break_overlay_windows(std::string_view route,
                                                              bool is_long_break) override {
    note("show_break_overlay_windows " + std::string(route) + (is_long_break ? " long" : " short"));
    return show_overlay_result;
  }
  void play_notification_sound(std::string_view sound_id) override { note("play " + std::string(sound_id)); }
  bool is_in_meeting() override { return in_meeting; }

  std::expected<void, std::string> show_posture_flash() override {
    note("show_posture_flash");
    return {};
  }
  std::expected<void, std::string> show_light_break_panel_and_wait(LightBreakPosition position,
                                                                   const TimerState& state,
                                                                   const AppSettings&) override {
    note("show_light_break_panel " + json::to_text(position) + " " + json::to_text(state));
    return {};
  }
  void post_update_light_break_panel(const TimerState& state, const AppSettings&) override {
    note("update_light_break_panel " + std::to_string(state.remaining_seconds));
  }
  std::expected<void, std::string> post_show_prebreak_toast(const PrebreakToast& toast) override {
    {
      std::lock_guard lock(m_mutex);
      m_toasts.push_back(toast);
    }
    note("show_prebreak_toast " + std::to_string(toast.remaining_seconds));
    return {};
  }
  void post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text,
                                  CursorRing ring) override {
    note("update_prebreak_toast " + std::to_string(remaining_seconds) + " " + text +
         (ring == CursorRing::KeepsSpinning ? " (ring spins)" : ""));
  }
  void start_cursor_badge() override { note("start_cursor_badge"); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  std::vector<TrackedUsageEvent> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<PrebreakToast> toasts() const {
    std::lock_guard lock(m_mutex);
    return m_toasts;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_events.clear();
    m_toasts.clear();
  }

  std::expected<void, std::string> tray_result;
  std::expected<void, std::string> emit_result;
  std::expected<void, std::string> hide_panel_result;
  std::expected<void, std::string> show_overlay_result;
  std::atomic<bool> in_meeting = false;

 private:
  void note(std::string call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
  }

  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::vector<TrackedUsageEvent> m_events;
  std::vector<PrebreakToast> m_toasts;
};

}  // namespace halcyra::app_fakes
