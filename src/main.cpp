#include "app/startup.h"
#include "context/application_context.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  halcyra::use_no_toolkit_gl();
  halcyra::use_script_interpreter();
  halcyra::use_no_memory_pressure_monitor();
  // The context comes first: if it cannot be built, the process ends here with status 101, before any
  // logging or other start-up work.
  const halcyra::context::ApplicationContext context = halcyra::context::build_context_or_exit();
  return halcyra::run_application(context, argc, argv);
}
