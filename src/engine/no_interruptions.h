#pragma once

// No Interruptions mode: while it is on, breaks start without their windows or panel, no pre-break warning
// is given and the clock-out screen waits; the timer, the statistics and the posture reminders go on. It
// is one atomic flag in the application state plus the instant it was last switched on, changed by the
// two commands here, the tray item and the global shortcut, all on the main thread.

#include <nlohmann/json_fwd.hpp>

#include "core/clock.h"
#include "engine/engine_host.h"
#include "engine/engine_state.h"

namespace halcyra {

// The bookkeeping that every switch of the mode shares: switching on remembers the instant (replacing one
// already held); switching off forgets it. Answers the properties of the usage event
// "no_interruptions_mode_toggled": `enabled`, plus `duration_seconds` (whole seconds since the mode was
// switched on) when switching off while an instant was held. The tray and the shortcut add their `source`.
nlohmann::json record_no_interruptions_switch(EngineState& state, bool enabled, MonoTime now);

// Switches the mode over in one atomic step (two switches at the same moment both count) and answers the
// new value. The pages' toggle, the tray item and the shortcut all switch through it.
bool flip_no_interruptions(EngineState& state);

// The body of "set_no_interruptions_mode".
void set_no_interruptions_mode(EngineState& state, EngineHost& host, const Clock& clock, bool enabled);

// The body of "toggle_no_interruptions_mode": answers the new value.
bool toggle_no_interruptions_mode(EngineState& state, EngineHost& host, const Clock& clock);

}  // namespace halcyra
