#pragma once

// What the break engine needs of the rest of the program, in the engine's own terms. The application
// plugs in the real shell and presentation; tests plug in recording fakes. Every call may come from any
// thread; an implementation that needs the main thread gets there itself.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace halcyra {

class UsageEvents {
 public:
  virtual ~UsageEvents() = default;

  // Records one usage event: a snake_case name and a JSON object of properties. It hands the event off
  // and returns at once, so it may be called while holding the timer's lock; failures stay on the other
  // side.
  virtual void track_event(std::string_view name, nlohmann::json properties) = 0;
  // The same for an event whose properties are listed in an order of their own, which the event's log
  // record keeps. Without a way to keep it, the event is recorded as any other.
  virtual void track_ordered_event(std::string_view name, nlohmann::ordered_json properties) {
    track_event(name, nlohmann::json(std::move(properties)));
  }
};

class EngineHost : public UsageEvents {
 public:
  // Recomputes the tray's lines and title.
  virtual std::expected<void, std::string> update_tray_status() = 0;
  // Sends an event with a JSON payload to every page.
  virtual std::expected<void, std::string> emit_event(std::string_view name,
                                                      const nlohmann::json& payload) = 0;

  // Hides the pre-break toast and stops the cursor badge; does not wait for the main thread.
  virtual std::expected<void, std::string> hide_prebreak_ui() = 0;
  // Has the light-break panel hidden on the main thread without waiting; a failure to post is dropped.
  virtual void post_hide_light_break_panel() = 0;
  // Hides the light-break panel on the main thread and waits until that has run. The panel's own result
  // does not matter; the error is the hop's ("Failed to dispatch to main thread: ..." or "Failed to
  // receive main thread result: ...").
  virtual std::expected<void, std::string> hide_light_break_panel_and_wait() = 0;

  // Closes the break windows of every screen (posted to the main thread; always succeeds).
  virtual std::expected<void, std::string> hide_break_overlay_windows() = 0;
  // Shows the break windows on every screen with the page route, waiting for the result.
  virtual std::expected<void, std::string> show_break_overlay_windows(std::string_view route,
                                                                      bool is_long_break) = 0;

  // Plays a notification sound by id; honours the sound switch and volume of the settings itself.
  virtual void play_notification_sound(std::string_view sound_id) = 0;

  // Whether a meeting is detected right now (false while meeting detection is off).
  virtual bool is_in_meeting() = 0;
};

}  // namespace halcyra
