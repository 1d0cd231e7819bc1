#pragma once

// Recording stand-ins for what the break engine calls in the rest of the program, and small helpers to
// read what the scheduler published.

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "engine/break_scheduler.h"
#include "engine/engine_host.h"

namespace halcyra::testing {

struct TrackedEvent {
  std::string name;
  nlohmann::json properties;
};

class RecordingEvents : public UsageEvents {
 public:
  void track_event(std::string_view name, nlohmann::json properties) override {
    if (before_each) {
      before_each(name);
    }
    std::lock_guard lock(m_mutex);
    m_events.push_back({std::string(name), std::move(properties)});
  }

  std::vector<TrackedEvent> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& event : events()) {
      out.push_back(event.name);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }

  // Called with the event's name before it is recorded; lets a test see what had been published by then.
  std::function<void(std::string_view)> before_each;

 private:
  mutable std::mutex m_mutex;
  std::vector<TrackedEvent> m_events;
};

// Records every call in one journal ("hide_prebreak_ui", "show_break_overlay_windows overlay?...", ...),
// with results the test can set.
class RecordingHost : public EngineHost {
 public:
  void track_event(std::string_view name, nlohmann::json properties) override {
    note("track_event " + std::string(name));
    events.track_event(name, std::move(properties));
  }
  std::expected<void, std::string> update_tray_status() override {
    note("update_tray_status");
    return tray_result;
  }
  std::expected<void, std::string> emit_event(std::string_view name, const nlohmann::json& payload) override {
    note("emit_event " + std::string(name) + " " + payload.dump());
    return emit_result;
  }
  std::expected<void, std::string> hide_prebreak_ui() override {
    note("hide_prebreak_ui");
    return {};
  }
  void post_hide_light_break_panel() override { note("post_hide_light_break_panel"); }
  std::expected<void, std::string> hide_light_break_panel_and_wait() override {
    note("hide_light_break_panel_and_wait");
    return main_thread_hop_result;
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
  void play_notification_sound(std::string_view sound_id) override {
    note("play_notification_sound " + std::string(sound_id));
  }
  bool is_in_meeting() override { return in_meeting; }

  std::vector<std::string> calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    events.clear();
  }

  RecordingEvents events;
  std::expected<void, std::string> tray_result;
  std::expected<void, std::string> emit_result;
  std::expected<void, std::string> main_thread_hop_result;
  std::expected<void, std::string> show_overlay_result;
  bool in_meeting = false;

 private:
  void note(std::string call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
  }
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// Everything the receiver holds right now. Falling behind the channel would hide published states, so
// it throws instead.
inline std::vector<TimerState> drain(BreakScheduler::Receiver& receiver) {
  std::vector<TimerState> out;
  while (true) {
    auto received = receiver.try_recv();
    if (received.status == Received<TimerState>::Status::Lagged) {
      throw std::runtime_error("the test receiver fell behind the timer channel");
    }
    if (!received.has_value()) {
      return out;
    }
    out.push_back(*received.value);
  }
}

// A local time on Monday 2 March 2026 (or another day of that week: 0 Monday .. 6 Sunday).
inline LocalDateTime local_time(int hour, int minute, int day_of_week = 0) {
  using namespace std::chrono;
  sys_days day = sys_days{year{2026} / 3 / 2} + days{day_of_week};
  LocalDateTime local;
  local.date = year_month_day{day};
  local.weekday = weekday{day};
  local.hour = hour;
  local.minute = minute;
  return local;
}

inline TimerState timer(BreakState state, std::uint32_t remaining, std::uint32_t total,
                        std::uint32_t breaks = 0, bool paused = false,
                        std::optional<PauseReason> reason = std::nullopt) {
  return TimerState{state, remaining, total, breaks, paused, reason};
}

}  // namespace halcyra::testing
