/*
 * Reads the settings through a temporary lock that ends with the return statement.
 */
#include "engine/engine_state.h"

#include "settings/settings_manager.h"

namespace halcyra {

AppSettings EngineState::current_settings() const {
  return settings_manager->lock()->get_settings();
}

}  // namespace halcyra
