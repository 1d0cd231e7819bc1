#pragma once

// Process control for the pages: ending the program, and relaunching it after an update has been
// installed. A relaunch replaces the process with the program's file as it is now (the new version),
// with the arguments it was started with; it lets go of the single-instance lock first, so the new image
// takes the lock as the first copy instead of ending as a second launch.
//
// Page commands (main thread):
//   "plugin:process|exit"    {code?} -> ends the event loop; run() returns `code` (0 when absent)
//   "plugin:process|restart"         -> does not answer when it succeeds (the process is replaced)

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/program.h"
#include "shell/extensions/single_instance.h"
#include "shell/shell.h"

namespace halcyra {

// How the program was started: its file and its argument vector (the first element is its name).
struct ProgramInvocation {
  std::filesystem::path program;
  std::vector<std::string> arguments;

  // The running program: its own file (platform::current_executable) and main()'s arguments.
  static std::expected<ProgramInvocation, std::string> current(int argc, const char* const* argv);
};

// Replaces the process; returns only when that fails, with the error text.
using ExecProgram = std::function<std::string(const std::filesystem::path&, const std::vector<std::string>&)>;

// Releases the instance lock (when there is one), runs `exec`, and, when the process was not replaced,
// takes the lock back and answers "Failed to restart: ..." with the reason.
std::expected<void, std::string> restart_program(SingleInstance* instance,
                                                 const ProgramInvocation& invocation,
                                                 const ExecProgram& exec);

class ProcessControl {
 public:
  ProcessControl(Shell& shell, ProgramInvocation invocation, ExecProgram exec)
      : m_shell(shell), m_invocation(std::move(invocation)), m_exec(std::move(exec)) {}

  // Ends the event loop; Shell::run() returns `code`.
  void exit(int code);
  // Saves the window state, then restarts the program (see restart_program). Main thread.
  std::expected<void, std::string> restart();

 private:
  Shell& m_shell;
  ProgramInvocation m_invocation;
  ExecProgram m_exec;
};

// Registers the two commands and places process control in the shell's managed state. Register it after
// the single-instance extension, whose lock a relaunch releases.
std::shared_ptr<ProcessControl> register_process_extension(Shell& shell, ProgramInvocation invocation,
                                                           ExecProgram exec = platform::exec_program);

}  // namespace halcyra
