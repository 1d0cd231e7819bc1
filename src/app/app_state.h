#pragma once

// The managed application state: the one record through which command bodies, tray and shortcut actions,
// native panel buttons and background tasks reach the timer, the settings, the statistics, the presence
// detectors and the application-wide flags. The set-up steps build it once and place it in the managed
// state; it lives until the process ends and nothing in it is saved.
//
// It is the composition of every module's own view (the engine's, which holds the statistics store's,
// and presence detection's). `place_app_state` places the whole record and each view, so that a module's
// commands look up only the services they use and no module below the program needs this header.

#include <memory>

#include "core/managed_state.h"
#include "engine/engine_state.h"
#include "presence/presence_state.h"

namespace halcyra {

struct AppState : EngineState, PresenceState {};

// Places `state` in `managed` as the application state and as each module's view of it. False (and
// nothing is placed) when an application state is already placed.
bool place_app_state(ManagedState& managed, const std::shared_ptr<AppState>& state);

}  // namespace halcyra
