#include "app/logging.h"

namespace halcyra {

std::expected<LoggingGuard, std::string> init_logging(const context::ApplicationContext&) {
  // The console needs nothing more: it is on from the start, with colours only for a terminal and
  // without them under NO_COLOR. Nothing else is logged to yet, so the guard holds no sink.
  return LoggingGuard{};
}

}  // namespace halcyra
