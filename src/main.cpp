#include "context/application_context.h"
#include "core/log.h"

int main() {
  // The context comes first: if it cannot be built, the process ends here with status 101, before any
  // logging or other start-up work.
  halcyra::context::ApplicationContext context = halcyra::context::build_context_or_exit();

  halcyra::log::info("halcyra", "Halcyra starting");
  return 0;
}
