/*
 * Both commands change the shared atomic flag first, then refresh the tray, tell the pages and
 * send a usage event. A failed tray refresh or page event is logged as a warning and the remaining
 * steps still run, so the flag stays changed. The instant kept beside the flag has its own mutex
 * and serves here to measure how long the mode was on.
 */
#include "engine/no_interruptions.h"

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "engine/timer_state.h"

namespace halcyra {
namespace {

inline constexpr std::string_view kChangedEvent = "no-interruptions-changed";

}  // namespace

nlohmann::json record_no_interruptions_switch(EngineState& state, bool enabled, MonoTime now) {
  nlohmann::json properties = {{"enabled", enabled}};
  state.no_interruptions_since->with([&](std::optional<MonoTime>& since) {
    if (enabled) {
      // On at 100 s, on again at 160 s and off at 200 s therefore reports 40 seconds, not 100.
      since = now;
      return;
    }
    if (since) {
      // An instant that is not before `now` counts as 0, because a negative count would become
      // huge in the unsigned cast below.
      auto elapsed =
          now > *since ? std::chrono::duration_cast<std::chrono::seconds>(now - *since).count() : 0;
      properties["duration_seconds"] = static_cast<std::uint64_t>(elapsed);
    }
    since.reset();
  });
  return properties;
}

void set_no_interruptions_mode(EngineState& state, EngineHost& host, const Clock& clock, bool enabled) {
  // The old value is dropped, so setting the mode it already has still refreshes, emits and
  // tracks.
  state.no_interruptions->exchange(enabled);
  log::info(kEngineLogTarget, "No Interruptions Mode set", {{"enabled", enabled}});
  if (auto refreshed = host.update_tray_status(); !refreshed) {
    log::warn(kEngineLogTarget, "Failed to update tray status after no_interruptions toggle",
              {{"error", refreshed.error()}});
  }
  if (auto emitted = host.emit_event(kChangedEvent, enabled); !emitted) {
    log::warn(kEngineLogTarget, "Failed to emit no-interruptions-changed event",
              {{"error", emitted.error()}});
  }
  host.track_event("no_interruptions_mode_toggled",
                   record_no_interruptions_switch(state, enabled, clock.now()));
}

bool flip_no_interruptions(EngineState& state) {
  // One atomic step: with a separate read and store, two toggles at the same moment could both store
  // the same value and one of them would be lost.
  bool previous = state.no_interruptions->load();
  // A failed exchange reloads `previous` with the current value, so the next try negates that; the
  // weak form may also fail without a change.
  while (!state.no_interruptions->compare_exchange_weak(previous, !previous)) {
  }
  return !previous;
}

bool toggle_no_interruptions_mode(EngineState& state, EngineHost& host, const Clock& clock) {
  const bool enabled = flip_no_interruptions(state);
  log::info(kEngineLogTarget, "No Interruptions Mode toggled", {{"enabled", enabled}});
  if (auto refreshed = host.update_tray_status(); !refreshed) {
    log::warn(kEngineLogTarget, "Failed to update tray status", {{"error", refreshed.error()}});
  }
  if (auto emitted = host.emit_event(kChangedEvent, enabled); !emitted) {
    log::warn(kEngineLogTarget, "Failed to emit event", {{"error", emitted.error()}});
  }
  host.track_event("no_interruptions_mode_toggled",
                   record_no_interruptions_switch(state, enabled, clock.now()));
  return enabled;
}

}  // namespace halcyra
