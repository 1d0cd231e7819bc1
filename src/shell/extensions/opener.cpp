/*
 * Checks an address against the scope before handing it to the desktop launcher, and checks a path
 * before having it shown in its folder. The page command and the link handler both go through
 * open_url, so one scope check covers both; they differ in what becomes of an error, which the
 * command returns to the page and the handler logs. The commands, the link handler and the managed
 * state share one opener.
 */
#include "shell/extensions/opener.h"

#include <fmt/format.h>

#include <cerrno>

#include "core/commands.h"
#include "core/file_io.h"
#include "core/log.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {

std::expected<void, std::string> UrlOpener::open_url(std::string_view url,
                                                     std::optional<std::string_view> with) {
  // The scope judges the address together with the chosen application, and its refusal is passed
  // on unchanged, without the "Failed to open" prefix used for launcher errors.
  if (auto allowed = context::check_open_url(m_scope, url, with); !allowed) {
    return allowed;
  }
  auto opened = with ? m_launcher->open_uri_with(url, *with) : m_launcher->open_uri(url);
  if (!opened) {
    return std::unexpected(fmt::format("Failed to open url {}: {}", url, opened.error()));
  }
  log::debug(kExtensionLog, "Opened url", {{"url", std::string(url)}});
  return {};
}

std::expected<void, std::string> UrlOpener::reveal_item_in_dir(const std::filesystem::path& path) {
  // A relative path would depend on the process's working directory, which a page does not know.
  if (!path.is_absolute()) {
    return std::unexpected(fmt::format("Failed to reveal {}: the path is not absolute", path.string()));
  }
  auto exists = file_exists(path);
  if (!exists) {
    return std::unexpected(fmt::format("Failed to reveal {}: {}", path.string(), exists.error()));
  }
  if (!*exists) {
    // A missing item is a successful check that answered false and so carries no error text; the
    // system's wording for ENOENT fills in.
    return std::unexpected(fmt::format("Failed to reveal {}: {}", path.string(), os_error_text(ENOENT)));
  }
  if (auto shown = m_launcher->reveal_item(path); !shown) {
    return std::unexpected(fmt::format("Failed to reveal {}: {}", path.string(), shown.error()));
  }
  return {};
}

void UrlOpener::open_link(const LinkClick& click) {
  if (auto opened = open_url(click.url); !opened) {
    log::warn(kExtensionLog, "Failed to open a followed link",
              {{"window", click.window_label}, {"url", click.url}, {"error", opened.error()}});
  }
}

std::shared_ptr<UrlOpener> register_opener_extension(Shell& shell, const context::ScopeLists& opener_scope,
                                                     std::shared_ptr<platform::DesktopLauncher> launcher) {
  auto opener = std::make_shared<UrlOpener>(opener_scope, std::move(launcher));
  shell.add_plugin_command("plugin:opener|open_url", CommandThread::Main,
                           [opener](CommandContext& context) -> CommandReply {
                             HALCYRA_TRY(url, context.arg<std::string>("url"));
                             HALCYRA_TRY(with, context.optional_arg<std::string>("with"));
                             // An absent `with` stays empty and selects the default application.
                             HALCYRA_TRY_VOID(opener->open_url(*url, *with));
                             return reply_null();
                           });
  shell.add_plugin_command("plugin:opener|reveal_item_in_dir", CommandThread::Main,
                           [opener](CommandContext& context) -> CommandReply {
                             HALCYRA_TRY(path, context.arg<std::string>("path"));
                             HALCYRA_TRY_VOID(opener->reveal_item_in_dir(*path));
                             return reply_null();
                           });
  shell.set_link_handler([opener](const LinkClick& click) { opener->open_link(click); });
  shell.state().manage(opener);
  return opener;
}

}  // namespace halcyra
