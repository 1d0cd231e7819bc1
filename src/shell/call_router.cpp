/*
 * Routes each page call by its command name to one of two handler sets or to the application's
 * command handler. Names are registered first, then route() tests access, tries the deferred
 * handlers and falls back to the registry. The reply sink travels along with the call, and
 * whichever step ends the call uses it.
 */
#include "shell/call_router.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "context/permission_authority.h"
#include "core/commands.h"
#include "core/log.h"
#include "shell/bridge_protocol.h"

namespace halcyra {

CallRouter::CallRouter(ManagedState& state, TaskRuntime& tasks)
    : m_state(state), m_plugins(std::make_unique<CommandRegistry>(state, tasks)) {}

CallRouter::~CallRouter() = default;

void CallRouter::add_plugin_command(std::string name, CommandThread thread, CommandBody body) {
  if (m_deferred.contains(name)) {
    throw std::logic_error("command registered twice: " + name);
  }
  m_plugins->add(std::move(name), thread, std::move(body));
}

void CallRouter::add_deferred_plugin_command(std::string name, DeferredCommandBody body) {
  // The registry is asked first, so a name it holds is never inserted here. emplace leaves an
  // existing entry untouched, and it copies the name because the throw still reads it.
  if (m_plugins->contains(name) || !m_deferred.emplace(name, std::move(body)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

std::vector<std::string> CallRouter::plugin_command_names() const {
  std::vector<std::string> names = m_plugins->names();
  for (const auto& [name, body] : m_deferred) {
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool CallRouter::run_deferred(CommandCall& call, ReplySink& reply) {
  auto found = m_deferred.find(call.name);
  if (found == m_deferred.end()) {
    return false;
  }
  run_deferred_body(found->second, call, m_state, std::move(reply));
  return true;
}

void CallRouter::route(const std::string& window_label, BridgeMessage message, ReplySink reply) {
  // Copied before the move below empties message.cmd; the access test and the refusals still need
  // it.
  const std::string name = message.cmd;
  CommandCall call(std::move(message.cmd), std::move(message.args), window_label);
  call.bytes_payload = message.bytes_payload;
  if (is_plugin_command(name)) {
    const CallOrigin origin{window_label, window_label, true};
    // With no access test set, every window-shell command is refused.
    if (!m_access || !m_access(name, origin)) {
      log::debug("halcyra_lib", "Window-shell command refused",
                 {{"command", name}, {"window", window_label}});
      reply(std::unexpected(context::acl_refusal_text(name)));
      return;
    }
    // The reply is moved from only when a deferred handler matches, so after false both call and
    // reply are still whole for the registry.
    if (run_deferred(call, reply)) {
      return;
    }
    if (!m_plugins->dispatch(std::move(call), reply)) {
      reply(std::unexpected(command_not_found_message(name)));
    }
    return;
  }
  if (!m_commands || !m_commands(std::move(call), reply)) {
    reply(std::unexpected(command_not_found_message(name)));
  }
}

}  // namespace halcyra
