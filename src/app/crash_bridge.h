#pragma once

// The pages' way to the native crash-report client: their reports and breadcrumbs go through it instead
// of being sent from each page. Registered only while a client is bound.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/crash_client.h"
#include "core/command_types.h"

namespace halcyra {

class Shell;

// "plugin:telemetry|envelope" {"envelope": text} and "plugin:telemetry|breadcrumb" {"breadcrumb": object}.
void register_crash_report_bridge(Shell& shell, std::shared_ptr<CrashClient> client);

// Breadcrumbs for the bound client at the time of each call (none without one).
std::function<void(std::string_view category, std::string message)> crash_report_breadcrumbs();

// The body of "test_sentry_error": an error record, a captured error message, an info record; null.
CommandReply test_sentry_error();

}  // namespace halcyra
