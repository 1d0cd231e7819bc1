#pragma once

// What start-up keeps for the whole run so that logging goes on working. The console log is on from the
// first line of the program (core/log.h); the daily log file and the crash-report client, when the
// program gets them, add their sinks here and their handles to the guard.

#include <expected>
#include <string>
#include <vector>

#include "context/application_context.h"
#include "core/log.h"

namespace halcyra {

struct LoggingGuard {
  std::vector<log::SinkHandle> sinks;
};

// Sets up logging for the run. The error text is shown after "Failed to initialize logging: ", and the
// program then goes on without what failed.
std::expected<LoggingGuard, std::string> init_logging(const context::ApplicationContext& context);

}  // namespace halcyra
