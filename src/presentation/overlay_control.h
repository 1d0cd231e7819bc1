#pragma once

// The second managed value next to the application state: the route of the break windows on screen
// (their route while they are shown, none while they are hidden). The break presentation writes it.

#include <optional>
#include <string>

#include "core/mutexed.h"

namespace halcyra {

struct OverlayControl {
  Mutexed<std::optional<std::string>> current_route;
};

}  // namespace halcyra
