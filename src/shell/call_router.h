#pragma once

// Where a page call goes. A window-shell command ("plugin:<extension>|<operation>") is first tested
// against the window permission set and refused with "Command {} not allowed by ACL" unless the calling
// window is granted it; a granted one goes to the handler that the shell or an extension registered
// for it. Every other name is one of the application's own commands and goes, untested, to the
// command handler. A name that nobody serves is refused with "Command {} not found".

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/command_types.h"
#include "shell/shell.h"

namespace halcyra {

struct BridgeMessage;

class CallRouter {
 public:
  CallRouter(ManagedState& state, TaskRuntime& tasks);
  ~CallRouter();
  CallRouter(const CallRouter&) = delete;
  CallRouter& operator=(const CallRouter&) = delete;

  void set_access(AccessTest access) { m_access = std::move(access); }
  void set_command_handler(CommandHandler handler) { m_commands = std::move(handler); }
  void add_plugin_command(std::string name, CommandThread thread, CommandBody body);
  // Registering a name twice (here or above) is a programming error and throws std::logic_error.
  void add_deferred_plugin_command(std::string name, DeferredCommandBody body);
  // The names of the window-shell commands, sorted.
  std::vector<std::string> plugin_command_names() const;

  // Answers `reply` exactly once (at once, or later from a task command).
  void route(const std::string& window_label, BridgeMessage message, ReplySink reply);

 private:
  bool run_deferred(CommandCall& call, ReplySink& reply);

  ManagedState& m_state;
  AccessTest m_access;
  CommandHandler m_commands;
  // The window-shell commands (held apart so that this header needs no JSON).
  std::unique_ptr<CommandRegistry> m_plugins;
  std::map<std::string, DeferredCommandBody, std::less<>> m_deferred;
};

}  // namespace halcyra
