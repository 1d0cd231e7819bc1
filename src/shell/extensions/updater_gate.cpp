/*
 * Turns the configuration's updater setting into a flag and registers the updater when it is set;
 * an empty registration function is skipped, yet the answer is still true, because it reports the
 * gate and not the registration.
 */
#include "shell/extensions/updater_gate.h"

#include "core/log.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {

UpdaterGate UpdaterGate::from_configuration(const context::ExtensionSettings& extensions) {
  UpdaterGate gate{context::is_updater_enabled(extensions)};
  log::info(kExtensionLog, "Updater enabled by config", {{"updater_enabled", gate.enabled}});
  return gate;
}

bool register_updater_extension(Shell& shell, const UpdaterGate& gate,
                                const std::function<void(Shell&)>& register_updater) {
  if (!gate.enabled) {
    log::info(kExtensionLog, "Updater disabled by config; skipping updater plugin registration");
    return false;
  }
  if (register_updater) {
    register_updater(shell);
  }
  return true;
}

}  // namespace halcyra
