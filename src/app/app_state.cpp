#include "app/app_state.h"

namespace halcyra {

bool place_app_state(ManagedState& managed, const std::shared_ptr<AppState>& state) {
  if (!managed.manage(state)) {
    return false;
  }
  // The views share the record's lifetime; a view is already placed only when a test placed one by hand.
  managed.manage(std::static_pointer_cast<EngineState>(state));
  managed.manage(std::static_pointer_cast<StatisticsState>(state));
  managed.manage(std::static_pointer_cast<PresenceState>(state));
  return true;
}

}  // namespace halcyra
