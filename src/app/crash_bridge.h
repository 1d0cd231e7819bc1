#pragma once

// The pages' way to the native crash-report client: their reports and breadcrumbs go through it instead
// of being sent from each page. Registered only while a client is bound.

#include <memory>

#include "app/crash_client.h"
#include "core/commands.h"

namespace halcyra {

class Shell;

// "plugin:telemetry|envelope" {"envelope": text} and "plugin:telemetry|breadcrumb" {"breadcrumb": object}.
void register_crash_report_bridge(Shell& shell, std::shared_ptr<CrashClient> client);

// The body of "test_sentry_error": an error record, a captured error message, an info record; null.
CommandReply test_sentry_error();

}  // namespace halcyra
