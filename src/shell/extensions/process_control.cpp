/*
 * Ends the program or replaces it with a fresh copy of itself. A restart saves the window state,
 * gives up the single-instance lock and then calls the exec function with the stored program path
 * and arguments. That order matters because a successful exec does not return, so whatever follows
 * the call handles failure only.
 */
#include "shell/extensions/process_control.h"

#include <fmt/format.h>

#include "core/commands.h"
#include "core/log.h"
#include "shell/extensions/extension_support.h"
#include "shell/extensions/window_state.h"

namespace halcyra {

std::expected<ProgramInvocation, std::string> ProgramInvocation::current(int argc, const char* const* argv) {
  auto program = platform::current_executable();
  if (!program) {
    return std::unexpected(program.error());
  }
  ProgramInvocation invocation{*program, {}};
  for (int i = 0; i < argc; ++i) {
    invocation.arguments.emplace_back(argv[i]);
  }
  if (invocation.arguments.empty()) {
    // The first argument conventionally names the program, so the list is not left empty: with
    // argc 0, a path of /usr/bin/app yields "app".
    invocation.arguments.push_back(program->filename().string());
  }
  return invocation;
}

std::expected<void, std::string> restart_program(SingleInstance* instance,
                                                 const ProgramInvocation& invocation,
                                                 const ExecProgram& exec) {
  if (instance != nullptr) {
    // Must come before exec, so that the new image can take the lock that this process holds.
    instance->release_for_relaunch();
  }
  log::info(kExtensionLog, "Relaunching the program", {{"program", invocation.program.string()}});
  const std::string failure = exec(invocation.program, invocation.arguments);
  // Still here: the process was not replaced, and this copy goes on as the running one.
  if (instance != nullptr) {
    // Two outcomes count as failure: an error while taking the lock, and a plain false when
    // another copy has it. Either is only logged; the caller still gets the reason exec failed.
    auto taken = instance->take_back();
    if (!taken || !*taken) {
      log::warn(kExtensionLog, "Failed to take the single-instance lock back after a failed relaunch",
                {{"error", taken ? std::string("another copy holds it") : taken.error()}});
    }
  }
  return std::unexpected(fmt::format("Failed to restart: {}", failure));
}

void ProcessControl::exit(int code) {
  log::info(kExtensionLog, "Exit requested", {{"code", code}});
  m_shell.exit(code);
}

std::expected<void, std::string> ProcessControl::restart() {
  // The new image starts from the saved window state, so what is still pending is written now.
  if (auto window_state = m_shell.state().try_get<WindowStateExtension>()) {
    window_state->save_now();
  }
  auto instance = m_shell.state().try_get<SingleInstance>();
  // The pointer is null when no single instance is managed, and the lock steps are then skipped.
  // The local shared pointer keeps the object alive during the call.
  return restart_program(instance.get(), m_invocation, m_exec);
}

std::shared_ptr<ProcessControl> register_process_extension(Shell& shell, ProgramInvocation invocation,
                                                           ExecProgram exec) {
  auto control = std::make_shared<ProcessControl>(shell, std::move(invocation), std::move(exec));
  shell.add_plugin_command("plugin:process|exit", CommandThread::Main,
                           [control](CommandContext& context) -> CommandReply {
                             HALCYRA_TRY(code, context.optional_arg<std::int32_t>("code"));
                             // A page that gives no code exits with 0.
                             control->exit(code->value_or(0));
                             return reply_null();
                           });
  shell.add_plugin_command("plugin:process|restart", CommandThread::Main,
                           [control](CommandContext&) -> CommandReply {
                             HALCYRA_TRY_VOID(control->restart());
                             return reply_null();
                           });
  shell.state().manage(control);
  return control;
}

}  // namespace halcyra
