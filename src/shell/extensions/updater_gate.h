#pragma once

// Whether the updater extension is registered at all: only when the application's configuration names an
// update endpoint. Start-up decides it once, logging the answer, before it registers the first extension,
// and at the updater's place in the order either registers the updater or logs that it skips it.

#include <functional>

#include "context/app_configuration.h"
#include "shell/shell.h"

namespace halcyra {

struct UpdaterGate {
  bool enabled = false;

  // Asks `context::is_updater_enabled` and logs "Updater enabled by config" with `updater_enabled`.
  static UpdaterGate from_configuration(const context::ExtensionSettings& extensions);
};

// Calls `register_updater` when the gate is open and answers true; otherwise logs "Updater disabled by
// config; skipping updater plugin registration" and answers false.
bool register_updater_extension(Shell& shell, const UpdaterGate& gate,
                                const std::function<void(Shell&)>& register_updater);

}  // namespace halcyra
