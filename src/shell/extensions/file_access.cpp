#include "shell/extensions/file_access.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/log.h"
#include "core/text.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {

std::string file_access_refusal(std::string_view path) {
  // The path is shown escaped, so a name with line breaks or quotes cannot disguise the message.
  return fmt::format("Access to {} is not allowed: the pages have no file access", debug_quoted(path));
}

void register_file_access_extension(Shell& shell) {
  for (std::string_view operation : kFileAccessOperations) {
    shell.add_plugin_command(fmt::format("plugin:fs|{}", operation), CommandThread::Main,
                             [](CommandContext& context) -> CommandReply {
                               HALCYRA_TRY(path, context.arg<std::string>("path"));
                               HALCYRA_TRY(options, context.optional_arg<nlohmann::json>("options"));
                               log::debug(kExtensionLog, "File access refused",
                                          {{"command", std::string(context.command())}, {"path", *path}});
                               return std::unexpected(file_access_refusal(*path));
                             });
  }
  shell.add_plugin_command("plugin:fs|read_text_file_lines_next", CommandThread::Main,
                           [](CommandContext& context) -> CommandReply {
                             HALCYRA_TRY(rid, context.arg<std::uint32_t>("rid"));
                             return std::unexpected(fmt::format("No open line reader has the id {}", *rid));
                           });
}

}  // namespace halcyra
