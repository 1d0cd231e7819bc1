#pragma once

// Bringing the settings window to the user: the window shell makes it hidden at start-up and closing it
// only hides it, so it lives for the whole run. Showing it un-minimises, shows and focuses it, and
// reports the opening as the usage event "app_opened" with who asked.

#include <memory>
#include <string_view>

#include "engine/engine_host.h"
#include "shell/shell.h"

namespace halcyra {

// Hands the work to the main thread (runs it at once when called there). `source` says who asked
// ("frontend" for the page command).
void show_settings_window_internal(Shell& shell, std::shared_ptr<UsageEvents> events,
                                   std::string_view source);

}  // namespace halcyra
