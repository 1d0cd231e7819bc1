#include "shell/call_router.h"

#include "context/permission_authority.h"
#include "core/log.h"

namespace halcyra {

void CallRouter::route(const std::string& window_label, BridgeMessage message, ReplySink reply) {
  const std::string name = message.cmd;
  CommandCall call(std::move(message.cmd), std::move(message.args), window_label);
  call.bytes_payload = message.bytes_payload;
  if (is_plugin_command(name)) {
    const CallOrigin origin{window_label, window_label, true};
    if (!m_access || !m_access(name, origin)) {
      log::debug("halcyra_lib", "Window-shell command refused", {{"command", name}, {"window", window_label}});
      reply(std::unexpected(context::acl_refusal_text(name)));
      return;
    }
    if (!m_plugins.dispatch(std::move(call), reply)) {
      reply(std::unexpected(command_not_found_message(name)));
    }
    return;
  }
  if (!m_commands || !m_commands(std::move(call), reply)) {
    reply(std::unexpected(command_not_found_message(name)));
  }
}

}  // namespace halcyra
