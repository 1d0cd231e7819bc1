#pragma once

// What the timer-event listener needs of the rest of the program beyond the engine's host: the break
// presentation's surfaces (posture flash, light-break panel, pre-break toast, cursor badge) and events
// whose payload keeps its key order. Every call may come from the listener's thread; an implementation
// that needs the main thread gets there itself, waiting only where the name says so.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/engine_host.h"
#include "engine/timer_state.h"
#include "presentation/cursor_badge.h"
#include "settings/app_settings.h"

namespace halcyra {

// The pre-break toast's content: the countdown, its text, the three button titles and which buttons the
// break discipline lets act.
struct PrebreakToast {
  std::uint32_t remaining_seconds = 0;
  std::string text;
  std::string skip_title;
  std::string postpone1_title;
  std::string postpone5_title;
  bool can_skip = false;
  bool can_postpone = false;

  bool operator==(const PrebreakToast&) const = default;
};

// What the main thread made of one snapshot: the "timer-update" event and the tray refresh, each with its
// own outcome.
struct TimerUpdateOutcome {
  std::expected<void, std::string> emitted;
  std::expected<void, std::string> tray_refreshed;
};

class TimerEventHost : public EngineHost {
 public:
  // The main thread's share of every snapshot, in one turn of it so that an idle second wakes it once:
  // sends "timer-update" with this payload to every page, then refreshes the tray; waits for both.
  virtual TimerUpdateOutcome publish_timer_update(std::string payload_json) = 0;

  // Sends an event to every page with a payload given as JSON text, so that a record keeps its key order.
  virtual std::expected<void, std::string> emit_event_text(std::string_view name,
                                                           std::string payload_json) = 0;

  // Shows the posture reminder on every screen for the configured time; waits for the outcome.
  virtual std::expected<void, std::string> show_posture_flash() = 0;

  // On the main thread, waiting for it: hands the panel what its buttons need, then shows the light-break
  // panel for this break (not as a preview). The error is the panel's or the hop's.
  virtual std::expected<void, std::string> show_light_break_panel_and_wait(LightBreakPosition position,
                                                                           const TimerState& state,
                                                                           const AppSettings& settings) = 0;
  // Refreshes the shown light-break panel; posted, not awaited.
  virtual void post_update_light_break_panel(const TimerState& state, const AppSettings& settings) = 0;

  // Hands the toast what its buttons need and posts its showing; the error is a failure to post.
  virtual std::expected<void, std::string> post_show_prebreak_toast(const PrebreakToast& toast) = 0;
  // Refreshes the shown toast's countdown and, unless told to keep spinning, the cursor badge's ring;
  // posted, not awaited.
  virtual void post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text,
                                          CursorRing ring) = 0;

  // Shows the cursor badge and starts the task that moves it with the pointer; waits for neither.
  virtual void start_cursor_badge() = 0;
};

}  // namespace halcyra
