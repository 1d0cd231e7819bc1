#pragma once

// How the running program gets its updater: start-up places an `updater::UpdaterService` in the window
// shell's state when the configuration enables the updater, and the update commands obtain their
// updater from there (a program without it answers "the updater is not registered ...").

#include <filesystem>

#include "app/update_commands.h"
#include "context/application_context.h"
#include "core/paths.h"
#include "shell/shell.h"
#include "updater/updater.h"

namespace halcyra {

// The configured endpoints and key, the running version, this build's platform, the program file an
// installation replaces, downloads under the cache folder's "updates", and (only where a test build
// names one) the certificate authorities to trust instead of the system's.
updater::UpdaterOptions updater_options(const context::ApplicationContext& context, const AppPaths& paths,
                                        const std::filesystem::path& program);

// Places the updater in the shell's state.
void register_updater(Shell& shell, updater::UpdaterOptions options);

// The update commands' services on `shell`: its version, its registered updater, its page events.
UpdateCommandServices update_command_services(Shell& shell);

}  // namespace halcyra
